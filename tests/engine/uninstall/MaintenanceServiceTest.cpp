/*
 * Tests MaintenanceService's scan of extension folders, its moves between a folder and its "
 * Disabled" twin, its helper-driven removals and its helper-tool survey. Most tests install a
 * FakeHelper as PrivilegeHelper's proxy, so each request's reply, failure or silence is scripted
 * per test. Finished gathers every `finish` callback and keeps waiting briefly after the first
 * one, which makes a duplicate finish visible. TearDown drops the proxy override and restores
 * MaintenanceCall's answer limit, because one test shortens it. The last test spawns the real
 * helper as root on a socket and drives the engine from an unprivileged account.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "AsUser.h"
#include "KelvraVersion.h"
#include "UninstallFixture.h"
#include "engine/clean/PrivilegeHelper.h"
#include "engine/uninstall/MaintenanceCall.h"
#include "engine/uninstall/MaintenanceService.h"
#include "platform/ipc/HelperConnection.h"

using namespace kelvra;
using namespace uninstalltest;
using platform::foundation::URL;
using platform::ipc::Dictionary;
using Sting = MaintenanceService::MaintenanceSting;

// Passed to posix_spawn so the spawned helper inherits the test's environment.
extern char** environ;

namespace {

// Every `finish` of one call, with the thread it came on.
struct Finished {
    // Callbacks may arrive on another thread, so every access to `calls` goes through this mutex.
    std::mutex mutex;
    std::vector<std::pair<bool, std::vector<MaintenanceService::Failure>>> calls;

    // The returned callback captures `this`, so the Finished must outlive any call that can still
    // finish.
    MaintenanceService::Finish callback() {
        return [this](bool success, std::vector<MaintenanceService::Failure> failures) {
            std::lock_guard lock(mutex);
            calls.emplace_back(success, std::move(failures));
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    // Waits for the first call and a little longer, so that a second would show.
    bool wait() {
        const bool arrived = waitFor([this] { return count() > 0; });
        // A predicate that is never true turns waitFor into a plain 60 ms sleep.
        waitFor([] { return false; }, std::chrono::milliseconds(60));
        return arrived;
    }
};

class MaintenanceTest : public UninstallTest {
protected:
    // Held as a shared_ptr so the override lambda below can keep its own copy alive.
    std::shared_ptr<FakeHelper> helper = std::make_shared<FakeHelper>();

    void SetUp() override {
        UninstallTest::SetUp();
        // Every proxy request now reaches the fake with no error string, so no real authorization
        // happens.
        PrivilegeHelper::shard().setProxyOverride([helper = helper] {
            return std::pair<HelperProxy, std::optional<std::string>>{helper, std::nullopt};
        });
    }
    void TearDown() override {
        // Dropping the override keeps a test's proxy from leaking into the next test. The limit is
        // restored because one test shortens it to 30 ms.
        PrivilegeHelper::shard().resetForTesting();
        MaintenanceCall::setAnswerLimit(MaintenanceCall::kDefaultLimit);
        UninstallTest::TearDown();
    }
    // Builds a fresh feature record and scans it as the "pro" edition, with a description only for
    // Spotlight plugins. The finish callback adds 1 for a zero size and 100 otherwise, so
    // expecting 1 checks for exactly one finish reporting size zero. That holds even when items
    // were found.
    FeatureInformationPtr scan(std::vector<float>* percents = nullptr) {
        auto feature = std::make_shared<FeatureInformation>(7300, 1, "", "Extensions", "",
                                                            std::vector<CategoryInformationPtr>{}, nullptr, std::any());
        int done = 0;
        MaintenanceService::scanMaintenance(
            feature, "pro", {{Sting::SpotlightPlugins, "importers"}}, {},
            [percents](float value) {
                if (percents) percents->push_back(value);
            },
            {}, [&](const FeatureInformationPtr&, std::int64_t size) { done += size == 0 ? 1 : 100; }, nullptr);
        EXPECT_EQ(done, 1);
        return feature;
    }
    // Builds the record the way the scan does, word included, so switch tests start from the same
    // state a scanned item would have.
    FileInformationPtr item(const fs::path& path) {
        auto record = SuperScanService::getFileInformationFromUrl(URL::fileURL(path.string()),
                                                                  {URLResourceKey::LocalizedName}, std::nullopt);
        EXPECT_TRUE(record) << path;
        if (record) record->attachInformation = MaintenanceService::wordFor(record->url);
        return record;
    }
    // any_cast throws if the attached information is not a string.
    static std::string word(const FileInformationPtr& record) { return std::any_cast<std::string>(record->attachInformation); }
    // Answers every request as the helper does when all went well.
    void answerSuccess() {
        // Replies with success, code 1 and an empty object, with no per-path entries.
        helper->script = [](const Dictionary&, platform::ipc::HandleEventReply reply, platform::ipc::RequestFailed) {
            reply(true, 1, Dictionary::object());
        };
    }
    // The last dictionary the fake helper received.
    Dictionary lastSent() { return helper->lastSent(); }
};

TEST_F(MaintenanceTest, ScanListsEachKindFromItsFolderAndTwin) {
    std::vector<float> percents;
    auto empty = scan(&percents);
    ASSERT_EQ(empty->categoryInfo.size(), 3u);
    // Progress is reported once after each of the three categories, ending at exactly 1.
    EXPECT_EQ(percents, (std::vector<float>{1.0f / 3.0f, 2.0f / 3.0f, 1.0f}));
    for (const auto& category : empty->categoryInfo) EXPECT_TRUE(category->childrens.empty());

    const fs::path library = root / "Library";
    // Only direct children count. B.PREFPANE, .Hidden.prefPane and sub/Nested.mdimporter are not
    // expected to be listed. The dot-less file Foomdimporter is listed, and the dpkg-owned
    // Owned.mdimporter is excluded.
    writeFile(library / "PreferencePanes/A.prefPane/Contents/main", std::string(30, 'a'));
    writeFile(library / "PreferencePanes Disabled/A.prefPane/Contents/main", std::string(20, 'a'));
    writeFile(library / "PreferencePanes/B.PREFPANE/x", "x");
    writeFile(library / "PreferencePanes/.Hidden.prefPane/x", "x");
    writeFile(library / "Spotlight/sub/Nested.mdimporter/x", "x");
    writeFile(library / "Spotlight/Foomdimporter", "12345");
    writeFile(library / "Internet Plug-Ins Disabled/Flash.plugin/x", std::string(7, 'f'));
    writeFile(library / "Spotlight/Owned.mdimporter/x", "x");
    dpkgOwns("owned", {"/Library/Spotlight/Owned.mdimporter"});

    auto feature = scan();
    // A second scan of the same record replaces its categories, never adds to them.
    MaintenanceService::scanMaintenance(feature, "pro", {}, {}, {}, {}, {}, nullptr);
    ASSERT_EQ(feature->categoryInfo.size(), 3u);
    const std::vector<std::string> titles = {"Spotlight Plugins", "Safari Extensions", "Internet Plugins"};
    // Categories keep a fixed order. Each finderID equals its index, and each category is selected
    // with state 1. Children are numbered 0..n-1, point back to their category, and sum to the
    // category size.
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& category = feature->categoryInfo[k];
        EXPECT_EQ(category->title, titles[k]);
        EXPECT_EQ(category->finderID(), static_cast<std::int64_t>(k));
        EXPECT_EQ(category->state, 1);
        std::int64_t sum = 0;
        for (std::size_t m = 0; m < category->childrens.size(); ++m) {
            EXPECT_EQ(category->childrens[m]->finderID(), static_cast<std::int64_t>(m));
            EXPECT_EQ(category->childrens[m]->parentCategoryInfo.lock(), category);
            sum += category->childrens[m]->size;
        }
        EXPECT_EQ(category->size, sum);
    }
    const auto& spotlight = feature->categoryInfo[0]->childrens;
    ASSERT_EQ(spotlight.size(), 1u);
    EXPECT_EQ(spotlight[0]->title, "Foomdimporter");
    // The twin folder's A.prefPane comes before the main folder's one. The sizes 20 and 30 add up
    // to 50, so both copies count even though they share a name.
    const auto& panes = feature->categoryInfo[1]->childrens;
    ASSERT_EQ(panes.size(), 2u);
    EXPECT_EQ(panes[0]->url.path(), (library / "PreferencePanes Disabled/A.prefPane").string());
    // An item in the " Disabled" twin carries "Close", and one in the main folder carries "Start".
    EXPECT_EQ(word(panes[0]), "Close");
    EXPECT_EQ(panes[1]->url.path(), (library / "PreferencePanes/A.prefPane").string());
    EXPECT_EQ(word(panes[1]), "Start");
    EXPECT_EQ(feature->categoryInfo[1]->size, 50);
    ASSERT_EQ(feature->categoryInfo[2]->childrens.size(), 1u);
    EXPECT_EQ(word(feature->categoryInfo[2]->childrens[0]), "Close");
    // " Disabled" inside any path component gives "Close", not only at the end of the last
    // folder's name.
    EXPECT_EQ(MaintenanceService::wordFor(URL::fileURL("/a/X Disabled Y/b.plugin", true)), "Close");

    // The description map applies only to the Spotlight category, and the others keep an empty
    // description.
    const auto described = scan();
    EXPECT_EQ(described->categoryInfo[0]->description, "importers");
    EXPECT_EQ(described->categoryInfo[1]->description, "");

    // The "regular" edition adds no categories and calls neither callback.
    auto untouched = std::make_shared<FeatureInformation>(7301, 1, "", "Extensions", "",
                                                          std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    bool called = false;
    MaintenanceService::scanMaintenance(
        untouched, "regular", {}, {}, [&](float) { called = true; }, {},
        [&](const FeatureInformationPtr&, std::int64_t) { called = true; }, nullptr);
    EXPECT_FALSE(called);
    EXPECT_TRUE(untouched->categoryInfo.empty());
}

TEST_F(MaintenanceTest, SwitchingMovesBetweenFolderAndTwin) {
    answerSuccess();
    const fs::path library = root / "Library";
    struct Case {
        fs::path item;
        std::vector<fs::path> taken;
        fs::path destination;
        std::string word;
    };
    // Each case gives the item, paths already present at the destination, the expected new
    // location and the word afterwards. A taken name gets a numeric prefix: Baz goes to 0Baz, and
    // Qux skips the taken 0Qux to 1Qux. "X Disabled Disabled" goes back to "X", so every trailing
    // " Disabled" is stripped.
    const std::vector<Case> cases = {
        {library / "Spotlight/Foo.mdimporter", {}, library / "Spotlight Disabled/Foo.mdimporter", "Close"},
        {library / "Internet Plug-Ins Disabled/Bar.plugin", {}, library / "Internet Plug-Ins/Bar.plugin", "Start"},
        {library / "PreferencePanes/Baz.prefPane",
         {library / "PreferencePanes Disabled/Baz.prefPane"},
         library / "PreferencePanes Disabled/0Baz.prefPane",
         "Close"},
        {library / "PreferencePanes/Qux.prefPane",
         {library / "PreferencePanes Disabled/Qux.prefPane", library / "PreferencePanes Disabled/0Qux.prefPane"},
         library / "PreferencePanes Disabled/1Qux.prefPane",
         "Close"},
        {library / "X Disabled Disabled/Old.plugin", {}, library / "X/Old.plugin", "Start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.string());
        writeFile(c.item / "x", "x");
        for (const fs::path& taken : c.taken) writeFile(taken / "x", "x");
        const FileInformationPtr record = item(c.item);
        const std::string title = record->title;
        Finished finished;
        MaintenanceService::shard().moveExtensionCategory(record, finished.callback());
        ASSERT_TRUE(finished.wait());
        ASSERT_EQ(finished.calls.size(), 1u);
        EXPECT_TRUE(finished.calls[0].first);
        const Dictionary sent = lastSent();
        // A move is operation 4, and the destination is sent under the source path's key as
        // ToPath.
        EXPECT_EQ(sent[platform::ipc::keys::OperationValue], 4);
        EXPECT_EQ(sent[c.item.string()][platform::ipc::keys::ToPath], c.destination.string());
        // On success the record is updated in place with its new URL and word, while its title is
        // left unchanged.
        EXPECT_EQ(record->url.path(), c.destination.string());
        EXPECT_EQ(word(record), c.word);
        EXPECT_EQ(record->title, title);
    }
    std::lock_guard lock(helper->mutex);
    // Every request goes out as event 3, whatever the operation value.
    for (const auto& [event, dict] : helper->sent) EXPECT_EQ(event, 3);
}

TEST_F(MaintenanceTest, FailedOrUnansweredSwitchesFinishOnceAndKeepTheRecord) {
    // writeFile returns the written file's path, so its parent is the bundle folder.
    const fs::path source = writeFile(root / "Library/Spotlight/Foo.mdimporter/x", "x").parent_path();
    // With `expectSync`, `finish` must already have run before the move call returns. Every case
    // then expects one failed finish, failures naming the source with code 3, and the record left
    // in place with its "Start" word.
    const auto check = [&](const std::string& label, bool expectSync, std::vector<std::string> expectedTexts) {
        SCOPED_TRACE(label);
        const FileInformationPtr record = item(source);
        Finished finished;
        MaintenanceService::shard().moveExtensionCategory(record, finished.callback());
        if (expectSync) {
            EXPECT_EQ(finished.count(), 1u);
        }
        ASSERT_TRUE(finished.wait());
        ASSERT_EQ(finished.calls.size(), 1u);
        EXPECT_FALSE(finished.calls[0].first);
        std::vector<std::string> texts;
        for (const auto& [url, code, text] : finished.calls[0].second) {
            EXPECT_EQ(url.path(), source.string());
            EXPECT_EQ(code, 3);
            texts.push_back(text);
        }
        EXPECT_EQ(texts, expectedTexts);
        EXPECT_EQ(record->url.path(), source.string());
        EXPECT_EQ(word(record), "Start");
    };

    // The entry for the source carries status 3, a description and a ToPath, but the record still
    // does not move. The "/ignored" entry has a string status and a path not in the request, and
    // it yields no failure.
    helper->script = [&](const Dictionary&, platform::ipc::HandleEventReply reply, platform::ipc::RequestFailed) {
        Dictionary results;
        results[source.string()] = {{"DeleteStatus", 3}, {"DeleteDesc", "File exists"}, {"ToPath", "x"}};
        results["/ignored"] = {{"DeleteStatus", "3"}, {"DeleteDesc", "not a number"}};
        reply(false, 6, results);
    };
    check("failure reply", false, {"File exists"});

    // A failed reply with no entries finishes as a failure with an empty failure list.
    helper->script = [](const Dictionary&, platform::ipc::HandleEventReply reply, platform::ipc::RequestFailed) {
        reply(false, 6, Dictionary());
    };
    check("failure without entries", false, {});

    // The connection error text becomes the failure text.
    helper->script = [](const Dictionary&, platform::ipc::HandleEventReply, platform::ipc::RequestFailed failed) {
        failed("connection lost");
    };
    check("lost connection", false, {"connection lost"});

    // No answer within the limit, then a late one: finish once, the late reply dropped.
    MaintenanceCall::setAnswerLimit(std::chrono::milliseconds(30));
    platform::ipc::HandleEventReply late;
    // The fake keeps the reply without calling it, so the 30 ms limit ends the call first.
    helper->script = [&](const Dictionary&, platform::ipc::HandleEventReply reply, platform::ipc::RequestFailed) {
        late = std::move(reply);
    };
    const FileInformationPtr record = item(source);
    Finished finished;
    MaintenanceService::shard().moveExtensionCategory(record, finished.callback());
    ASSERT_TRUE(finished.wait());
    ASSERT_TRUE(late);
    // The late success must neither finish a second time nor move the record.
    late(true, 1, Dictionary::object());
    // Gives the late reply 30 ms to be processed before counting.
    waitFor([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(finished.count(), 1u);
    EXPECT_FALSE(finished.calls[0].first);
    EXPECT_EQ(record->url.path(), source.string());

    // The override's own error text is not passed on. The failure carries "Privilege Install
    // Fail!" instead, and it is reported before the call returns.
    PrivilegeHelper::shard().setProxyOverride([] {
        return std::pair<HelperProxy, std::optional<std::string>>{nullptr, "Create authorization fail!"};
    });
    check("no helper", true, {"Privilege Install Fail!"});
}

// Five items in one category, another category sharing one location.
struct RemovalFixture {
    CategoryInformationPtr five;
    CategoryInformationPtr other;
    std::vector<FileInformationPtr> items;

    // Items 1 and 3 are selected with state 1. The twin in `other` has the same URL as item 3.
    explicit RemovalFixture(const fs::path& folder) {
        five = std::make_shared<CategoryInformation>(1, 0, "Five", "", 0, "", 1, std::vector<URL>{},
                                                     std::vector<FileInformationPtr>{}, nullptr, std::any(), 0, false);
        other = std::make_shared<CategoryInformation>(1, 1, "Other", "", 0, "", 1, std::vector<URL>{},
                                                      std::vector<FileInformationPtr>{}, nullptr, std::any(), 0, false);
        for (int k = 0; k < 5; ++k) {
            auto record = std::make_shared<FileInformation>(
                0, k, 0, "item" + std::to_string(k), "", 1, Date(),
                URL::fileURL((folder / ("item" + std::to_string(k) + ".plugin")).string(), true), "", true, false,
                std::any(), std::vector<FileInformationPtr>{}, five, 2, 0, nullptr);
            items.push_back(record);
            five->childrens.push_back(record);
        }
        items[1]->state = 1;
        items[3]->state = 1;
        auto twin = std::make_shared<FileInformation>(1, 0, 1, "item3 again", "", 1, Date(), items[3]->url, "", true,
                                                      false, std::any(), std::vector<FileInformationPtr>{}, other, 2,
                                                      0, nullptr);
        other->childrens.push_back(twin);
    }
    // Also checks that finderIDs are renumbered 0..n-1 after removals.
    std::vector<std::string> titles() const {
        std::vector<std::string> names;
        for (std::size_t k = 0; k < five->childrens.size(); ++k) {
            EXPECT_EQ(five->childrens[k]->finderID(), static_cast<std::int64_t>(k));
            names.push_back(five->childrens[k]->title);
        }
        return names;
    }
};

TEST_F(MaintenanceTest, RemovalTakesOutOnlyWhatTheHelperRemoved) {
    const fs::path folder = root / "Library/Internet Plug-Ins";
    {
        SCOPED_TRACE("every removal succeeded");
        answerSuccess();
        RemovalFixture fixture(folder);
        Finished finished;
        // The selected items 1 and 3 are removed, and the twin in the other category goes too
        // because it shares item 3's URL.
        MaintenanceService::shard().cleanExtensionCategory({fixture.five, fixture.other}, finished.callback());
        ASSERT_TRUE(finished.wait());
        ASSERT_EQ(finished.calls.size(), 1u);
        EXPECT_TRUE(finished.calls[0].first);
        EXPECT_EQ(fixture.titles(), (std::vector<std::string>{"item0", "item2", "item4"}));
        EXPECT_TRUE(fixture.other->childrens.empty());
        const Dictionary sent = lastSent();
        // A removal is operation 3. Three keys are expected, so the twin's shared path adds no
        // extra entry.
        EXPECT_EQ(sent[platform::ipc::keys::OperationValue], 3);
        EXPECT_EQ(sent.size(), 3u) << sent.dump();
    }
    {
        SCOPED_TRACE("one failed, one never reached");
        RemovalFixture fixture(folder);
        // Item 4 is selected as well. The scripted reply reports item 1 removed, item 3 refused
        // with status 3, and nothing for item 4.
        fixture.items[4]->state = 1;
        const std::string removed = fixture.items[1]->url.path();
        const std::string failed = fixture.items[3]->url.path();
        helper->script = [&](const Dictionary&, platform::ipc::HandleEventReply reply, platform::ipc::RequestFailed) {
            Dictionary results;
            results[removed] = {{"DeleteStatus", 1}};
            results[failed] = {{"DeleteStatus", 3}, {"DeleteDesc", "Permission denied"}};
            reply(false, 2, results);
        };
        Finished finished;
        MaintenanceService::shard().cleanExtensionCategory({fixture.five, fixture.other}, finished.callback());
        ASSERT_TRUE(finished.wait());
        ASSERT_EQ(finished.calls.size(), 1u);
        // Only item 3's refusal is reported as a failure, and item 4's missing entry is not. Only
        // item 1 is removed. Items 3 and 4 stay, deselected, and the twin stays because item 3
        // does.
        EXPECT_FALSE(finished.calls[0].first);
        ASSERT_EQ(finished.calls[0].second.size(), 1u);
        EXPECT_EQ(std::get<0>(finished.calls[0].second[0]).path(), failed);
        EXPECT_EQ(std::get<2>(finished.calls[0].second[0]), "Permission denied");
        EXPECT_EQ(fixture.titles(), (std::vector<std::string>{"item0", "item2", "item3", "item4"}));
        EXPECT_EQ(fixture.items[3]->state, 0);
        EXPECT_EQ(fixture.items[4]->state, 0);
        EXPECT_EQ(fixture.other->childrens.size(), 1u);
    }
    {
        SCOPED_TRACE("no helper");
        // With no helper, `finish` runs before the call returns with one failure per selected
        // item. Nothing is removed, and the selection is cleared.
        PrivilegeHelper::shard().setProxyOverride([] {
            return std::pair<HelperProxy, std::optional<std::string>>{nullptr, "Get admain authorization fail!"};
        });
        RemovalFixture fixture(folder);
        Finished finished;
        MaintenanceService::shard().cleanExtensionCategory({fixture.five}, finished.callback());
        EXPECT_EQ(finished.count(), 1u);
        EXPECT_FALSE(finished.calls[0].first);
        EXPECT_EQ(finished.calls[0].second.size(), 2u);
        EXPECT_EQ(fixture.titles().size(), 5u);
        EXPECT_EQ(fixture.items[1]->state, 0);
    }
}

TEST_F(MaintenanceTest, HelperToolsJoinTheirApplicationAndDaemon) {
    // The copy under Zcopy has the same identifier, and only Applications/Example.app is expected
    // in the result.
    makeBundle(root / "Applications/Example.app", "com.example.app");
    makeBundle(root / "Applications/Zcopy/Example.app", "com.example.app");
    makeBundle(root / "Applications/Other.app", "com.example.other");
    makeBundle(root / "Applications/Plain.app", "com.example.plain");
    // Tools are matched by identifier prefix in the helper-tools folder, its " Disabled" twin and
    // usr/local/libexec. The tool with no matching app and the dpkg-owned one are left out. A
    // matching launch daemon plist or systemd unit joins the group after the tool and the app.
    const fs::path tool = writeFile(root / "Library/PrivilegedHelperTools/com.example.app.helper", "tool");
    const fs::path list = writeFile(root / "Library/LaunchDaemons/com.example.app.helper.plist", "<plist/>");
    const fs::path otherTool = writeFile(root / "usr/local/libexec/com.example.other.helper", "tool");
    const fs::path unit = writeFile(root / "etc/systemd/system/com.example.other.helper.service", "[Unit]\n");
    const fs::path plainTool = writeFile(root / "Library/PrivilegedHelperTools Disabled/com.example.plain.x", "tool");
    writeFile(root / "Library/PrivilegedHelperTools/com.nobody.helper", "tool");
    writeFile(root / "usr/local/libexec/com.example.plain.owned", "tool");
    dpkgOwns("owned", {"/usr/local/libexec/com.example.plain.owned"});

    std::mutex mutex;
    std::optional<std::map<std::string, std::vector<URL>>> result;
    // The survey finishes asynchronously, so the result is guarded by a mutex and polled.
    MaintenanceService::shard().scanHelperTool([&](std::map<std::string, std::vector<URL>> tools) {
        std::lock_guard lock(mutex);
        result = std::move(tools);
    });
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return result.has_value();
    }));
    std::map<std::string, std::vector<std::string>> paths;
    for (const auto& [identifier, urls] : *result)
        for (const auto& url : urls) paths[identifier].push_back(url.path());
    EXPECT_EQ(paths, (std::map<std::string, std::vector<std::string>>{
                         {"com.example.app", {tool.string(), (root / "Applications/Example.app").string(), list.string()}},
                         {"com.example.other",
                          {otherTool.string(), (root / "Applications/Other.app").string(), unit.string()}},
                         {"com.example.plain", {plainTool.string(), (root / "Applications/Plain.app").string()}}}));
}

// The helper program as root on a socket in the fixture, the engine as another account.
TEST_F(MaintenanceTest, SwitchEndToEndWithTheHelperAsRoot) {
    // Skipped unless the test may change file owners, which requires root.
    if (!testsupport::canChangeOwners()) GTEST_SKIP() << "needs root to run the helper";
    // Removes the fake proxy so that only the override set in the child reaches a helper.
    PrivilegeHelper::shard().resetForTesting();
    // Lets the unprivileged account traverse the fixture folder.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path source = writeFile(root / "Library/Spotlight/Foo.mdimporter/x", "x").parent_path();
    const FileInformationPtr record = item(source);

    const std::string tool = KELVRA_BUNDLE_DIR "/Contents/Library/LaunchServices/com.kelvra.KelvraZadirorHelper";
    // The helper is configured to accept requests from the nobody account.
    const fs::path config = writeFile(dir.path() / "helper.conf", "AllowedUser=nobody\n");
    const std::string socket = (dir.path() / "helper.sock").string();
    std::vector<std::string> argv = {tool, "--config", config.string(), "--socket", socket, "--launch-check-ms", "20000"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, args.data(), environ), 0);
    // Polls for up to 1000 × 5 ms, five seconds, for the helper to create its socket.
    for (int i = 0; i < 1000 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Runs the block in a child process as nobody and returns its string. Assertions inside would
    // not reach this process, so results are encoded in the string.
    const auto child = testsupport::runAsNobody([&] {
        PrivilegeHelper::shard().setProxyOverride([&] {
            std::string error;
            // Each proxy request opens a connection to the spawned helper. A failed connect passes
            // its error text instead of a proxy.
            HelperProxy proxy = platform::ipc::HelperConnection::connect(socket, error);
            return std::pair<HelperProxy, std::optional<std::string>>{proxy, proxy ? std::nullopt
                                                                                   : std::optional<std::string>(error)};
        });
        Finished finished;
        MaintenanceService::shard().moveExtensionCategory(record, finished.callback());
        if (!finished.wait()) return std::string("no answer");
        std::string failures;
        for (const auto& [url, code, text] : finished.calls[0].second) failures += " (" + text + ")";
        std::string outcome = std::string(finished.calls[0].first ? "true " : "false ") + record->url.path() + " " +
                              word(record) + failures;
        // A destination outside the twin folder is the helper's to refuse; the record stays.
        Finished refused;
        const URL planted = URL::fileURL((root / "etc/cron.d/Foo.mdimporter").string(), true);
        // Asks moveExtension directly for a source, target and record triple, bypassing the
        // twin-folder choice.
        MaintenanceService::shard().moveExtension({{record->url, planted, record}}, refused.callback());
        if (!refused.wait()) return outcome + "\nno answer";
        outcome += std::string("\n") + (refused.calls[0].first ? "true " : "false ") + record->url.path();
        for (const auto& [url, code, text] : refused.calls[0].second) outcome += " " + std::to_string(code);
        return outcome;
    });
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const fs::path destination = root / "Library/Spotlight Disabled/Foo.mdimporter";
    // Expects the first move to succeed with the record at the twin path and word "Close". The
    // planted move is expected to fail with code 3 and leave the record there.
    EXPECT_EQ(child.output, "true " + destination.string() + " Close\nfalse " + destination.string() + " 3");
    // No etc folder was created, the bundle's file moved with it, and the source folder is gone.
    EXPECT_FALSE(fs::exists(root / "etc"));
    EXPECT_TRUE(fs::exists(destination / "x"));
    EXPECT_FALSE(fs::exists(source));
}

}  // namespace
