/*
 * Runs the uninstaller screens end to end against real files in a temporary home and root, with
 * the real scan engine. A scan finds Foo, Bar and Baz. The test ticks Foo and Baz, unticks one of
 * Foo's items, cleans, and checks what remains on disk and what the done and review screens show.
 * Baz belongs to uid 65534, and the privilege helper's proxy is overridden to reach a
 * RefusingHelper over a Unix socket, which fails every path it is asked to delete. SetUp wires the
 * scan and clean services into the home, doing and done screens, and TearDown drops the proxy
 * override before the helper goes away.
 */
#include "UninstallerScreenFixture.h"

#include "../../../../engine/uninstall/UninstallFixture.h"

#include "Data&DD/DetailInfoDD.h"
#include "Data&DD/UninstallerInfoDD.h"
#include "Service/CleanService/UninstallerCleanService.h"
#include "Util/Util.h"
#include "View/CategoryInfoCellView.h"
#include "View/CheckButton.h"
#include "View/DetailInfoCellView.h"
#include "View/MyOutlineView.h"
#include "engine/clean/PrivilegeHelper.h"
#include "engine/core/CategoryInfomationKind.h"
#include "engine/uninstall/AppMetadata.h"
#include "engine/uninstall/UninstallScanService.h"
#include "kit/TableView.h"
#include "kit/TextField.h"
#include "platform/ipc/FrameChannel.h"
#include "platform/ipc/HelperConnection.h"
#include "platform/ipc/HelperMessage.h"
#include "platform/ipc/HelperProtocol.h"
#include "platform/ipc/UnixSocket.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using kelvra::CategoryInformationPtr;
using kelvra::FileInformationPtr;

namespace {

// A helper at the far end of a socket that speaks the helper's frames and refuses every delete.
class RefusingHelper {
public:
    // Listens with mode 0600, then starts the serving thread, which needs listener_ already set
    // because serve begins with accept on it.
    explicit RefusingHelper(std::string path) : path_(std::move(path)) {
        listener_ = platform::ipc::UnixSocket::listenAt(path_, 0600, std::nullopt, error_);
        thread_ = std::thread([this] { serve(); });
    }
    // Stops the listener before joining; serve returns once accept yields an invalid client, or
    // once the channel stops delivering frames.
    ~RefusingHelper() {
        listener_.shutdown();
        listener_.close();
        if (thread_.joinable()) thread_.join();
    }
    bool listening() const { return listener_.valid(); }
    // Returns a copy under the lock, since the serving thread appends to refused_ at the same
    // time.
    std::vector<std::string> refused() {
        std::lock_guard lock(mutex_);
        return refused_;
    }

private:
    // Serves a single client and handles one request per frame until the read status is not Frame,
    // a frame fails to decode, or a write fails. A GetHelperVersion request succeeds with the
    // build's version string. Any other request is treated as a delete: each key of its dict is a
    // path whose entry comes back marked kPathFailed with "Operation not permitted", and the reply
    // code is kPathFailed too.
    void serve() {
        auto client = listener_.accept();
        if (!client.valid()) return;
        platform::ipc::FrameChannel channel(std::move(client));
        std::vector<uint8_t> frame;
        while (channel.read(frame) == platform::ipc::FrameChannel::ReadStatus::Frame) {
            const auto request = platform::ipc::HelperMessageCodec::decodeRequest(frame);
            if (!request) return;
            platform::ipc::HelperReply reply;
            reply.id = request->id;
            if (request->method == platform::ipc::HelperMethod::GetHelperVersion) {
                reply.success = true;
                reply.results[platform::ipc::kVersionKey] = KELVRA_VERSION_STRING;
            } else {
                // Each dict key is a path; its entry is copied and extended, so the rest of the
                // entry is kept in the reply.
                for (auto at = request->dict.begin(); at != request->dict.end(); ++at) {
                    const std::string path = at.key();
                    auto entry = at.value();
                    entry[platform::ipc::keys::DeleteStatus] = platform::ipc::kPathFailed;
                    entry[platform::ipc::keys::DeleteDesc] = "Operation not permitted";
                    reply.results[path] = entry;
                    // The lock covers only the append, which is the sole write shared with
                    // refused().
                    std::lock_guard lock(mutex_);
                    refused_.push_back(path);
                }
                reply.code = platform::ipc::kPathFailed;
            }
            if (!channel.write(platform::ipc::HelperMessageCodec::encodeReply(reply))) return;
        }
    }

    std::string path_;
    std::string error_;
    platform::ipc::UnixSocket listener_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> refused_;
};

// Writes a minimal .desktop launcher whose Exec line points at the given executable.
void entry(const fs::path& folder, const std::string& id, const std::string& name, const fs::path& exec) {
    uninstalltest::writeFile(folder / (id + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + name +
                                                             "\nExec=" + exec.string() + "\n");
}

// Uses lstat, so a symlink reports its own size rather than its target's, and -1 means the path
// could not be read.
std::int64_t lstatSize(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// Uses lchown on the root and on every entry below it, so symlinks are re-owned themselves rather
// than their targets.
void chownTree(const fs::path& root, uid_t uid) {
    ASSERT_EQ(::lchown(root.c_str(), uid, uid), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0);
    }
}

}  // namespace

class UninstallerEndToEndTest : public UninstallerScreenFixture {
protected:
    // The Baz bundle is handed to uid 65534, and that chown only succeeds as root, so other users
    // skip the test.
    void SetUp() override {
        UninstallerScreenFixture::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "the refused bundle belongs to another account, which needs root";
        fs::create_directories(home_);
        fs::create_directories(root_);
        // The ScopedEnv members are built before SetUp runs, so this folder list is taken while
        // HOME and KELVRA_ROOT already point into the temporary tree.
        kelvra::UninstallScanService::setRegularFolderList(
            kelvra::UninstallScanService::getApplicationRegularFolder());

        const auto apps = home_ / "Applications";
        const auto entries = home_ / ".local/share/applications";
        // Foo has an AppImage, a 300-byte config and a 5000-byte data file. Bar has an AppImage
        // and a 70-byte config.
        entry(entries, "org.example.Foo", "Foo", uninstalltest::makeAppImage(apps / "Foo.AppImage"));
        uninstalltest::writeFile(home_ / ".config/Foo/settings.ini", std::string(300, 'f'));
        uninstalltest::writeFile(home_ / ".local/share/org.example.Foo/data.bin", std::string(5000, 'd'));
        entry(entries, "org.example.Bar", "Bar", uninstalltest::makeAppImage(apps / "Bar.AppImage"));
        uninstalltest::writeFile(home_ / ".config/Bar/bar.conf", std::string(70, 'b'));
        // Baz is a bundle under the root with an Info.plist giving its identifier and name, plus a
        // 2000-byte executable.
        const auto baz = root_ / "Applications/Baz.app";
        uninstalltest::writeFile(
            baz / "Contents/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
            "version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
            "<string>com.example.baz</string><key>CFBundleName</key><string>Baz</string></dict></plist>\n");
        uninstalltest::writeFile(baz / "Contents/MacOS/Baz", std::string(2000, 'z'));
        chownTree(baz, 65534);

        // The helper must be listening before the override is installed, because the override
        // connects to this same socket path.
        helper_ = std::make_unique<RefusingHelper>((temp_.path() / "helper.sock").string());
        ASSERT_TRUE(helper_->listening());
        // Every helper connection goes to the test socket; the error text is returned only when
        // connect fails.
        kelvra::PrivilegeHelper::shard().setProxyOverride([this] {
            std::string error;
            auto connection = platform::ipc::HelperConnection::connect(
                (temp_.path() / "helper.sock").string(), error, ::geteuid());
            return std::pair<kelvra::HelperProxy, std::optional<std::string>>(
                connection, connection ? std::nullopt : std::optional<std::string>(error));
        });

        // The scan reads record_ as its feature, and the cleaner works from the scan's results.
        scan_ = std::make_unique<UninstallerScanService>(UninstallerScanService::Engine::real(),
                                                         [this] { return record_; });
        cleaner_ =
            std::make_unique<UninstallerCleanService>(scan_.get(), UninstallerCleanService::engineEntry());
        home->driver = scan_.get();
        doing->driver = scan_.get();
        doing->cleaner = cleaner_.get();
        done->cleaner = cleaner_.get();
        // A zero delay lets the clean begin as soon as the done screen asks for it.
        done->startDelay = std::chrono::milliseconds(0);
        container->view()->show();
        pump();
    }
    // The override is reset before the helper is destroyed, so no connection is attempted to a
    // socket that is closing.
    void TearDown() override {
        kelvra::PrivilegeHelper::shard().resetForTesting();
        helper_.reset();
        UninstallerScreenFixture::TearDown();
    }

    // Looks up a scanned application by title among the results screen's rows; returns nullptr if
    // none matches.
    CategoryInformationPtr application(const std::string& title) const {
        for (const auto& node : doing->categoryInfoDD->data)
            if (node->categoryInformation->title == title) return node->categoryInformation;
        return nullptr;
    }
    // Matches on the exact path string of each item's URL, so a trailing slash or a different
    // spelling finds nothing.
    FileInformationPtr itemAt(const CategoryInformationPtr& app, const fs::path& path) const {
        for (const auto& file : app->childrens)
            if (file->url.path() == path.string()) return file;
        return nullptr;
    }

    // These paths match the ones given to the HOME and KELVRA_ROOT entries below, so test files
    // land where the scan looks.
    fs::path home_ = temp_.path() / "home";
    fs::path root_ = temp_.path() / "root";
    testsupport::ScopedEnv homeEnv_{"HOME", (temp_.path() / "home").string()};
    testsupport::ScopedEnv rootEnv_{"KELVRA_ROOT", (temp_.path() / "root").string()};
    testsupport::ScopedEnv dataEnv_{"XDG_DATA_HOME", (temp_.path() / "home/.local/share").string()};
    testsupport::ScopedEnv configEnv_{"XDG_CONFIG_HOME", (temp_.path() / "home/.config").string()};
    testsupport::ScopedEnv cacheEnv_{"XDG_CACHE_HOME", (temp_.path() / "home/.cache").string()};
    testsupport::ScopedEnv stateEnv_{"XDG_STATE_HOME", (temp_.path() / "home/.local/state").string()};
    kelvra::FeatureInformationPtr record_ = uninstalltest::makeUninstallFeature();
    std::unique_ptr<RefusingHelper> helper_;
    std::unique_ptr<UninstallerScanService> scan_;
    std::unique_ptr<UninstallerCleanService> cleaner_;
};

// Ticking Foo and Baz but leaving Foo's config unticked should remove Foo's AppImage and data,
// keep its config, keep Bar, and keep Baz because the helper refuses it.
TEST_F(UninstallerEndToEndTest, ScanTickCleanAndReview) {
    home->scanAction();
    // Tab 1 is the results screen; the real scan gets up to 20000 ms.
    ASSERT_TRUE(pumpUntil([&] { return container->selectedTabViewItemIndex() == 1; }, 20000));
    const auto foo = application("Foo");
    const auto bar = application("Bar");
    const auto baz = application("Baz");
    ASSERT_TRUE(foo && bar && baz) << doing->categoryInfoDD->data.size();
    const auto fooImage = itemAt(foo, home_ / "Applications/Foo.AppImage");
    const auto fooConfig = itemAt(foo, home_ / ".config/Foo");
    const auto fooData = itemAt(foo, home_ / ".local/share/org.example.Foo");
    ASSERT_TRUE(fooImage && fooConfig && fooData);
    EXPECT_EQ(fooImage->size, lstatSize(home_ / "Applications/Foo.AppImage"));
    std::int64_t fooTotal = 0;
    // An application's size must equal the sum of its items' sizes.
    for (const auto& file : foo->childrens) fooTotal += file->size;
    EXPECT_EQ(foo->size, fooTotal);

    clickApplication(foo);
    clickApplication(baz);
    // Selecting Foo's row fills the right outline view with Foo's items, so the config's checkbox
    // cell can be found.
    doing->categorySelectAction(rowOf(foo));
    pump();
    const int configRow = doing->rightOutlineView->rowForItem(DetailInfoDD::itemOf(fooConfig));
    auto* configCell = qobject_cast<DetailInfoCellView*>(doing->rightOutlineView->view(0, configRow, true));
    ASSERT_TRUE(configCell);
    configCell->checkBtn->click();
    // Unticking writes back asynchronously, so the test waits until no check write is pending.
    ASSERT_TRUE(pumpUntil([&] { return doing->pendingCheckWrites() == 0; }));
    // With the config unticked and the rest still ticked, Foo holds -1.
    EXPECT_EQ(foo->state, -1);
    // The expected figure counts only Foo's ticked items, the AppImage and the 5000-byte data. Baz
    // adds nothing because none of its paths is deleted.
    std::int64_t expectedCleaned = 0;
    for (const auto& file : foo->childrens)
        if (file->state == 1) expectedCleaned += file->size;

    doing->cleanAction();
    // The done screen's detail view appears once the clean has finished.
    ASSERT_TRUE(pumpUntil([&] { return done->detailView->isVisible(); }, 20000));
    EXPECT_FALSE(fs::exists(home_ / "Applications/Foo.AppImage"));
    EXPECT_FALSE(fs::exists(home_ / ".local/share/org.example.Foo"));
    EXPECT_TRUE(fs::exists(home_ / ".config/Foo/settings.ini")) << "the unticked item stays";
    EXPECT_TRUE(fs::exists(home_ / "Applications/Bar.AppImage"));
    EXPECT_TRUE(fs::exists(root_ / "Applications/Baz.app/Contents/MacOS/Baz")) << "the helper refused it";
    EXPECT_FALSE(helper_->refused().empty());
    // Both the cleaner's total and the start of the done label must equal the ticked Foo items'
    // sum.
    EXPECT_EQ(cleaner_->cleanedFileSize, expectedCleaned);
    EXPECT_TRUE(done->cleanedLabel->stringValue().startsWith(
        QString::fromStdString(Util::convertToString(expectedCleaned))));
    // The caution button shows because Baz's delete failed.
    EXPECT_TRUE(done->cautionButton->isVisible());
    const QImage image = screengrab::grab(*container->view(), QStringLiteral("app_tests/uninstaller"),
                                          QStringLiteral("UninstallerDoneViewController-Light-after-clean"));
    EXPECT_FALSE(screengrab::isOneFlatColour(image));

    // Review goes back to the results. All three applications are still listed: Bar and Baz were
    // untouched, and Foo keeps its config.
    done->reviewAction();
    ASSERT_TRUE(pumpUntil([&] { return container->selectedTabViewItemIndex() == 1; }));
    std::vector<std::string> left;
    for (const auto& node : doing->categoryInfoDD->data) left.push_back(node->categoryInformation->title);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Bar", "Baz", "Foo"}));
    const auto rest = application("Foo");
    ASSERT_TRUE(rest);
    ASSERT_EQ(rest->childrens.size(), 1u);
    EXPECT_EQ(rest->childrens[0]->url.path(), (home_ / ".config/Foo").string());

    // Each screen step logs exactly one event, in this order.
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Uninstaller:Start", "Uninstaller:Scan",
                                                      "AppUninstaller:ClickClean", "AppUninstaller:Clean",
                                                      "Uninstaller:CleanSuccess", "Uninstaller:Review"}));
    // The Scan event carries the scan's total as its info.
    EXPECT_EQ(events[1].eventInfo, std::to_string(scan_->scanedTotalAmount));
}
