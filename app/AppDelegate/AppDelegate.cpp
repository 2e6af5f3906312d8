/*
 * Drives the application's lifetime on Qt. Launch installs the main-queue pump and theme tracking,
 * then starts the session service and its follow-up task; quit ends the session once, stops scans
 * and closes URL delivery. A static current pointer lets menu actions reach the live delegate, and
 * SIGTERM/SIGINT reach terminate through a socket pair. URLs from the command line or from
 * URLDelivery go to the controller's router as their query. The page and window actions each
 * record a session event before acting.
 */
#include "AppDelegate/AppDelegate.h"

#include "AppDelegate/URLDelivery.h"
#include "Controller/MainViewController.h"
#include "Controller/MainWindowController.h"
#include "Controller/PreferenceControllers/PreferenceWindowController.h"
#include "Controller/OtherControllers/FeedbackWindowController.h"
#include "Service/MenuService.h"
#include "Service/ScanService/RootScanService/RootScanService.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "Util/ThemePalette.h"
#include "Util/UIUtil.h"
#include "kit/MainQueuePump.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/MachineIdentifier.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace {

// Both ends of the socket pair set up by quitOnSignals; they stay -1 until then, which
// quitOnSignals relies on to set them up only once.
int signalPipe[2] = {-1, -1};

// Runs as the SIGTERM and SIGINT handler; the reader ignores the written byte's value.
void forwardSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the event loop reads the byte and quits.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

// Events are dropped, not queued, while sessionService is null.
void AppDelegate::addEvent(const app::SessionEvent& event) {
    if (sessionService) {
        sessionService->addEvent(event);
    }
}

// Static hooks. Clearing either one removes its menu item and leaves its action doing nothing
// beyond recording the event.
std::function<void()> AppDelegate::preferenceWindow = [] { PreferenceWindowController::showWindow(); };
std::function<void()> AppDelegate::feedbackWindow = [] { FeedbackWindowController::showWindow(); };

AppDelegate::AppDelegate() = default;

// Clears current only while it still points here, so destroying an older delegate after a newer
// one launched leaves the newer one reachable.
AppDelegate::~AppDelegate() {
    if (current == this) {
        current = nullptr;
    }
}

// Makes this the delegate that menu actions reach.
void AppDelegate::applicationWillFinishLaunching() {
    current = this;
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    // Engine completions and progress arrive on the main dispatch queue; without the pump they
    // would wait forever.
    kit::MainQueuePump::install();
    ThemePalette::follow();
}

void AppDelegate::applicationDidFinishLaunching() {
    initService();
    KELVRA_LOG_AT(spdlog::level::info, "applicationDidFinishLaunching(_:)", "{}",
                  platform::foundation::MachineIdentifier::current());
}

// The session service is made only once; a later call only re-applies the user's theme and
// language.
void AppDelegate::initService() {
    if (!sessionService) {
        sessionService = std::make_shared<app::SessionService>(
            platform::foundation::MachineIdentifier::current(), "KcrEvent");
        // menuAppServiceTask runs on the default-QoS global queue, not the main thread, and only
        // when createSession succeeds. It is copied into the block, so later changes to it do not
        // affect a run already queued.
        if (sessionService->createSession() && menuAppServiceTask) {
            platform::dispatch::globalQueue(platform::dispatch::QoS::Default)->async(
                [task = menuAppServiceTask] { task(); });
        }
    }
    SwitchThemeUtil::initUserTheme();
    SwitchLanguageUtil::initUserLanguage();
}

void AppDelegate::menuAppService() {
    MenuService::default_().startUpCheck();
}

// terminated_ ends the session only once, however many times quit is requested; isTerminating is
// set on every call.
void AppDelegate::applicationShouldTerminate() {
    isTerminating = true;
    if (terminated_) {
        return;
    }
    terminated_ = true;
    isTerminating = true;
    if (sessionService) {
        sessionService->endSession(true);
    }
}

// stopAll waits up to scanStopWait. A false result is only logged, and URL delivery is closed
// either way.
void AppDelegate::applicationWillTerminate() {
    if (!RootScanService::stopAll(scanStopWait)) {
        LOG_ERROR("A stopped scan did not end within {} ms of the quit", scanStopWait.count());
    }
    if (urlDelivery_) {
        urlDelivery_->close();
    }
}

// The delivery object and its connection are made on the first call only; every call returns the
// result of listen(). The connection's context is urlDelivery_ itself, so the connection goes away
// with that object.
bool AppDelegate::listenForURLs() {
    if (!urlDelivery_) {
        urlDelivery_ = std::make_unique<URLDelivery>();
        QObject::connect(urlDelivery_.get(), &URLDelivery::urlReceived, urlDelivery_.get(),
                         [this](const QString& url) {
                             // As a second launch would, the window comes forward; the handler itself never
                             // activates anything.
                             MainWindowController::showWindow();
                             handleGetURLEvent(url);
                         });
    }
    return urlDelivery_->listen();
}

QString AppDelegate::urlArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments[i], QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("kelvra") || scheme == QLatin1String("tarnivox"))) {
            return arguments[i];
        }
    }
    return {};
}

// Only the query part, kept fully percent-encoded, reaches the router. Empty or unparsable input,
// or a missing controller, does nothing.
void AppDelegate::handleGetURLEvent(const QString& directObject) {
    if (directObject.isEmpty()) {
        return;
    }
    const QUrl url(directObject, QUrl::StrictMode);
    if (!url.isValid()) {
        return;
    }
    if (controller) {
        controller->router(url.query(QUrl::FullyEncoded));
    }
}

// Static, so the signal notifier and the Quit item can call it without a delegate; isTerminating
// is set before the event loop is told to quit.
void AppDelegate::terminate() {
    isTerminating = true;
    QCoreApplication::quit();
}

void AppDelegate::mainWindowWillClose() {
    isTerminating = true;
}

// Does nothing if already set up or if socketpair fails. The signal handler only writes a byte;
// the notifier on the main thread reads it and calls terminate, so the quit runs outside the
// handler.
void AppDelegate::quitOnSignals() {
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    // Parented to qApp, so it lives as long as the application.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        terminate();
    });
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The event is recorded before the link is checked, so a bad link still records its event. The
// localized value must parse strictly and have both a scheme and a host; otherwise the failure
// text and the value are logged and nothing opens.
void AppDelegate::openPage(const char* event, const char* eventInfo, const char* key, const char* function,
                           const char* failure) {
    addEvent(app::SessionEvent(event, eventInfo));
    const QString text = LocalizationInfo::valueOf(QString::fromLatin1(key));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        KELVRA_LOG_AT(spdlog::level::err, function, "{}{}", failure, text.toStdString());
        return;
    }
    kit::Workspace::shared().openURL(url);
}

void AppDelegate::preferenceAction() {
    addEvent(app::SessionEvent("Preference:Open"));
    if (preferenceWindow) {
        preferenceWindow();
    }
}

void AppDelegate::feedbackAction() {
    addEvent(app::SessionEvent("Feedback:Open", "TopBar"));
    if (feedbackWindow) {
        feedbackWindow();
    }
}

// Separators are default-constructed items. The first separator appears only when a Preferences or
// Send Feedback item was added.
std::vector<AppDelegate::MenuItem> AppDelegate::mainMenuItems() {
    using Action = void (AppDelegate::*)();
    // Wraps a member action so it runs on whichever delegate is current at click time, and does
    // nothing when there is none.
    const auto through = [](Action action) {
        return [action] {
            if (current) {
                (current->*action)();
            }
        };
    };
    std::vector<MenuItem> items;
    if (preferenceWindow) {
        items.push_back({LocalizationInfo::valueOf("Preferences"), through(&AppDelegate::preferenceAction),
                         QStringLiteral("Ctrl+,")});
    }
    if (feedbackWindow) {
        items.push_back({LocalizationInfo::valueOf("Send Feedback"), through(&AppDelegate::feedbackAction), {}});
    }
    if (!items.empty()) {
        items.push_back({});
    }
    items.push_back({LocalizationInfo::valueOf("Product Page"), through(&AppDelegate::productPageAction), {}});
    items.push_back({LocalizationInfo::valueOf("Home Page"), through(&AppDelegate::homePageAction), {}});
    items.push_back({LocalizationInfo::valueOf("Help"), through(&AppDelegate::helpAction), QStringLiteral("F1")});
    items.push_back({LocalizationInfo::valueOf("Support Center"), through(&AppDelegate::supportAction), {}});
    items.push_back({LocalizationInfo::valueOf("Privacy Policy"), through(&AppDelegate::showPrivacyPolicy), {}});
    items.push_back({});
    // Quit calls the static terminate directly, so it works even without a current delegate.
    items.push_back({LocalizationInfo::valueOf("Quit Kelvra Virezar"), [] { terminate(); }, QStringLiteral("Ctrl+Q")});
    return items;
}

void AppDelegate::productPageAction() {
    openPage("WebPage:OpenProductPage", "", "productPage", "productPageAction(_:)",
             "ProductPage link can not open: ");
}

void AppDelegate::homePageAction() {
    openPage("WebPage:OpenHomePage", "", "homePage", "homePageAction(_:)", "HomePage link can not open: ");
}

void AppDelegate::helpAction() {
    openPage("WebPage:OpenHelpPage", "", "helpPage", "helpAction(_:)", "HelpPage link can not open: ");
}

void AppDelegate::supportAction() {
    openPage("WebPage:OpenSupportPage", "TopBar", "supportPage", "supportAction(_:)",
             "SupportPage link can not open: ");
}

// Answer 1000 tries to open the privacy link, logging if it cannot, then shows the dialog again.
// Answer 1002 quits, and any other answer just closes the dialog.
void AppDelegate::showPrivacyPolicy() {
    for (;;) {
        const int answer =
            UIUtil::instance().customDialog(LocalizationInfo::valueOf("privacy_policy_title"),
                                            LocalizationInfo::valueOf("privacy_policy_content"),
                                            LocalizationInfo::valueOf("privacy_policy_first_button"),
                                            LocalizationInfo::valueOf("privacy_policy_second_button"),
                                            LocalizationInfo::valueOf("privacy_policy_third_button"));
        if (answer == 1000) {
            const QUrl url(LocalizationInfo::valueOf("privacy_policy_privacy_link"), QUrl::StrictMode);
            // openURL is reached only for a strictly valid URL with a scheme, and its false result
            // is logged the same way.
            if (!url.isValid() || url.scheme().isEmpty() || !kit::Workspace::shared().openURL(url)) {
                KELVRA_LOG_AT(spdlog::level::err, "showPrivacyPolicy()", "Fail to open PrivacyPolicy site.");
            }
            continue;
        }
        if (answer == 1002) {
            terminate();
        }
        return;
    }
}
