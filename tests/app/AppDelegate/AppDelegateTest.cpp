#include "AppDelegate/AppDelegate.h"

#include "../Util/BundleFixture.h"
#include "KelvraVersion.h"
#include "Util/PreferenceService.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/MachineIdentifier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

// Runs the Qt event loop until `done` holds or five seconds pass.
bool spinUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AppDelegateTest : public BundleFixture {};

}  // namespace

TEST_F(AppDelegateTest, StartUpRunsMainQueueBlocksInTheEventLoop) {
    std::atomic<QThread*> ranOn{nullptr};
    const auto post = [&] { platform::dispatch::mainQueue()->async([&] { ranOn = QThread::currentThread(); }); };
    post();  // before the launch: waits for the pump
    AppDelegate().applicationWillFinishLaunching();
    ASSERT_TRUE(spinUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());

    ranOn = nullptr;
    std::thread(post).join();  // from a worker, once running
    ASSERT_TRUE(spinUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
}

TEST_F(AppDelegateTest, FinishedLaunchStoresThemeAndLanguageAndLogsTheMachine) {
    const std::string derived = SwitchLanguageUtil::getCurrentLanguage();
    ASSERT_FALSE(PreferenceService::def().integer(SwitchThemeUtil::userThemeKey()));
    ASSERT_FALSE(SwitchLanguageUtil::userLanguage());

    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(PreferenceService::def().integer(SwitchThemeUtil::userThemeKey()), 0);
    EXPECT_EQ(SwitchLanguageUtil::userLanguage(), derived);

    const auto log = temp_.path() / "data" / KELVRA_BUNDLE_ID / "Logs" / (std::string(KELVRA_BUNDLE_ID) + ".log");
    const std::string line =
        "applicationDidFinishLaunching(_:) - " + platform::foundation::MachineIdentifier::current() + "\n";
    EXPECT_TRUE(spinUntil([&] { return contentOf(log).find(line) != std::string::npos; })) << contentOf(log);
}
