/*
 * Tests the optimization and login-item services: parsing launch-service and unit-file listings,
 * gathering user services from systemctl and autostart entries and grouping them under bundles,
 * the five-category scan, switching a service on or off, memory and purgeable answers, helper
 * calls for DNS and the search index, moving mail index files, and reading and resetting app
 * permissions. The OptimizationTest fixture points systemctl at a script in the test folder and
 * XDG_CONFIG_DIRS at a folder of its own. It saves the workspace before any test changes it.
 * TearDown puts back every process-wide setting it or the tests change, because those singletons
 * outlive one test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "UninstallFixture.h"
#include "engine/clean/PrivilegeHelper.h"
#include "engine/uninstall/FreeUpRamService.h"
#include "engine/uninstall/LoginItemsAndLauchAgentsService.h"
#include "engine/uninstall/MaintenanceCall.h"
#include "engine/uninstall/OptimizationService.h"

using namespace kelvra;
using namespace uninstalltest;
using platform::foundation::RunningApplications;
using platform::foundation::URL;
using platform::ipc::Dictionary;
using Sting = OptimizationService::OptimizationSting;
using Services = LoginItemsAndLauchAgentsService;

namespace {

// Reads the whole file as raw bytes; a missing file gives an empty string, so a test can compare
// the systemctl call log even before any call was made.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Adds a shell shebang and sets the permissions to owner read, write and execute only, so the path
// can be run directly and handed to the path setters.
fs::path writeScript(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Members are built in declaration order after the base's, so `dir` already exists when `calls`,
// `configDirs` and `savedWorkspace` are initialised.
class OptimizationTest : public UninstallTest {
protected:
    // Every systemctl call other than a unit listing appends its full argument line here, so
    // reading the file shows exactly which enable or disable commands ran.
    fs::path calls = dir.path() / "systemctl-calls";
    testsupport::ScopedEnv configDirs{"XDG_CONFIG_DIRS", (dir.path() / "xdg").string()};
    OptimizationService::Workspace savedWorkspace = OptimizationService::workspace();

    // Installing an empty listing before each test keeps every test, even one that never calls
    // `units`, from reaching the real systemctl.
    void SetUp() override {
        UninstallTest::SetUp();
        units("");
    }
    // Resets the systemctl and tccutil paths, the workspace, the privilege helper and the answer
    // limit before the base restores metadata and logging.
    void TearDown() override {
        Services::setSystemctlPath("/usr/bin/systemctl");
        OptimizationService::setWorkspace(savedWorkspace);
        OptimizationService::setTccutilPath("/usr/bin/tccutil");
        PrivilegeHelper::shard().resetForTesting();
        MaintenanceCall::setAnswerLimit(MaintenanceCall::kDefaultLimit);
        UninstallTest::TearDown();
    }
    // A stand-in systemctl: lists `listing` and records every other call, exiting with `status`.
    void units(const std::string& listing, int status = 0) {
        writeFile(dir.path() / "units.txt", listing);
        // A call whose second argument is list-unit-files always prints the listing and exits 0,
        // so `status` only affects other calls: units("", 1) still lists nothing but makes every
        // enable or disable fail.
        Services::setSystemctlPath(writeScript(dir.path() / "systemctl",
                                               "if [ \"$2\" = list-unit-files ]; then cat '" +
                                                   (dir.path() / "units.txt").string() + "'; exit 0; fi\n" +
                                                   "echo \"$@\" >> '" + calls.string() + "'\nexit " +
                                                   std::to_string(status) + "\n")
                                       .string());
    }
    // getAllAssociationApp answers asynchronously, so the result is guarded by a mutex while
    // waitFor pumps the main queue; after a time-out the EXPECT fails and an empty grouping is
    // returned.
    Services::Grouping group() {
        std::mutex mutex;
        std::optional<Services::Grouping> result;
        Services::getAllAssociationApp([&](Services::Grouping grouping) {
            std::lock_guard lock(mutex);
            result = std::move(grouping);
        });
        EXPECT_TRUE(waitFor([&] {
            std::lock_guard lock(mutex);
            return result.has_value();
        }));
        return result.value_or(Services::Grouping{});
    }
};

// Under "disabled services" a value of false becomes "Start" and true becomes "Close"; the
// association entry becomes "Close".
TEST(LoginItemsParseTest, LaunchServiceBlocksGiveWordsByKind) {
    const std::string sample =
        "disabled services = {\n"
        "\t\"com.vendor.agent\" => false\n"
        "\t\"com.vendor.off\" => true\n"
        "\t\"single\" => false\n"
        "}\n"
        "login item associations = {\n"
        "\t\"com.vendor.helper\" => com.vendor.app\n"
        "}\n";
    const auto info = Services::parseDisableServiceInfo(sample);
    EXPECT_EQ(info.at(Services::LoginItemDisableStatus::disabledServices),
              (std::map<std::string, std::string>{
                  {"com.vendor.agent", "Start"}, {"com.vendor.off", "Close"}, {"single", "Start"}}));
    EXPECT_EQ(info.at(Services::LoginItemDisableStatus::associations),
              (std::map<std::string, std::string>{{"com.vendor.helper", "Close"}}));
    // Text with no braced block yields an empty map rather than an error.
    EXPECT_TRUE(Services::parseDisableServiceInfo("no braces at all").empty());
    // Raw value 2 maps to the associations status; 3 maps to no status at all, so the optional is
    // empty.
    EXPECT_EQ(Services::loginItemDisableStatusFromRaw(2), Services::LoginItemDisableStatus::associations);
    EXPECT_FALSE(Services::loginItemDisableStatusFromRaw(3));
    // Only the state column matters: enabled gives "Start" and disabled gives "Close", while
    // static and masked rows and the trailing blank line are dropped.
    EXPECT_EQ(Services::parseUnitFiles("a.service enabled enabled\nb.service disabled enabled\n"
                                       "c.service static -\nd.service masked -\n\n"),
              (std::map<std::string, std::string>{{"a.service", "Start"}, {"b.service", "Close"}}));
}

// The Foo.desktop entry exists both system-wide and in the user's folder; the user copy with
// Hidden=true makes it "Close". Sys.desktop is "Close" through X-GNOME-Autostart-enabled=false.
TEST_F(OptimizationTest, ServicesComeFromUnitsAndAutostartAndGroupUnderTheirApplication) {
    makeBundle(root / "Applications/Foo.app", "org.example.Foo");
    makeBundle(root / "Applications/Zed.app", "org.example.Foo.Helper");
    makeBundle(root / "Applications/Mail.app", "com.apple.mail.tool");
    units("org.example.Foo.service enabled enabled\norg.example.Foo.Helper.service disabled enabled\n"
          "org.example.Other.service enabled enabled\nstatic.service static -\ncom.apple.mail.tool.service enabled -\n"
          "single enabled -\n");
    writeFile(dir.path() / "xdg/autostart/org.example.Foo.desktop", "[Desktop Entry]\nName=Foo\nExec=foo\n");
    writeFile(dir.path() / "xdg/autostart/org.example.Foo.Sys.desktop",
              "[Desktop Entry]\nName=Sys\nX-GNOME-Autostart-enabled=false\n");
    writeFile(home / ".config/autostart/org.example.Foo.desktop", "[Desktop Entry]\nName=Foo\nHidden=true\n");

    std::map<std::string, std::string> words;
    // Keyed by label, so an autostart entry found in both the system and the user folder is
    // counted once.
    for (const auto& service : Services::userServices()) words[service.label] = service.word;
    EXPECT_EQ(words, (std::map<std::string, std::string>{{"com.apple.mail.tool.service", "Start"},
                                                         {"org.example.Foo.Helper.service", "Close"},
                                                         {"org.example.Foo.Sys.desktop", "Close"},
                                                         {"org.example.Foo.desktop", "Close"},
                                                         {"org.example.Foo.service", "Start"},
                                                         {"org.example.Other.service", "Start"},
                                                         {"single", "Start"}}));

    // Mail.app carries the identifier com.apple.mail.tool, yet its service is absent from the
    // grouping; Other.service and single match no bundle, so they are absent too.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> grouped;
    for (const auto& [url, services] : group()) grouped[url.lastPathComponent()] = services;
    // Both identifiers occur in the helper's labels: the application whose path sorts last takes them.
    EXPECT_EQ(grouped, (std::map<std::string, std::vector<std::pair<std::string, std::string>>>{
                           {"Foo.app",
                            {{"org.example.Foo.Sys.desktop", "Close"},
                             {"org.example.Foo.desktop", "Close"},
                             {"org.example.Foo.service", "Start"}}},
                           {"Zed.app", {{"org.example.Foo.Helper.service", "Close"}}}}));
}

// The scan with the word "pro" fills four categories before it returns and adds the Login Item
// category later, calling completion once on the main thread with size 0.
TEST_F(OptimizationTest, ScanListsFiveCategoriesTheLastOnTheMainQueue) {
    makeBundle(root / "Applications/Foo.app", "org.example.Foo");
    units("org.example.Foo.service enabled enabled\norg.example.Foo.agent.service disabled enabled\n");
    auto feature = std::make_shared<FeatureInformation>(7400, 1, "", "Optimization", "",
                                                        std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    // A null placeholder: the list holds four entries right after the call, which shows the scan
    // replaces the list rather than appending to it.
    feature->categoryInfo.push_back(nullptr);
    std::vector<float> percents;
    int done = 0;
    // Only LoginItem is given a text; it becomes the description of the fifth category, and the
    // other four keep empty descriptions.
    OptimizationService::shard().scanOptimization(
        feature, "pro", {{Sting::LoginItem, "items"}}, {}, [&](float value) { percents.push_back(value); }, {},
        [&](const FeatureInformationPtr& record, std::int64_t size) {
            EXPECT_EQ(record, feature);
            EXPECT_EQ(size, 0);
            EXPECT_TRUE(platform::dispatch::isMainThread());
            ++done;
        },
        nullptr);
    EXPECT_EQ(feature->categoryInfo.size(), 4u);
    ASSERT_TRUE(waitFor([&] { return done > 0; }));
    // Keeps pumping for 30 ms after the first completion, so a second completion call would be
    // counted.
    waitFor([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(done, 1);
    // Progress comes in three steps and ends at exactly 1.0.
    EXPECT_EQ(percents, (std::vector<float>{0.3f, 0.7f, 1.0f}));
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"Free Up RAM", 8}, {"Free Up Purgeable Space", 9}, {"Speed Up Mail", 10}, {"Clean DNS Cache", 11},
        {"Login Item", 12}};
    ASSERT_EQ(feature->categoryInfo.size(), 5u);
    // Kinds run from 8 to 12 in category order, and each finderID equals the category's index.
    for (std::size_t k = 0; k < 5; ++k) {
        const auto& category = feature->categoryInfo[k];
        EXPECT_EQ(category->title, expected[k].first);
        EXPECT_EQ(category->kind, expected[k].second);
        EXPECT_EQ(category->finderID(), static_cast<std::int64_t>(k));
        EXPECT_EQ(category->description, k == 4 ? "items" : "");
    }
    // Both unit labels contain org.example.Foo, so they fall under Foo.app. Its parentFinderID 4
    // is the Login Item category's index, and each service record has fileKind 4 and a finderID
    // equal to its index.
    const auto& apps = feature->categoryInfo[4]->childrens;
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0]->title, "Foo.app");
    EXPECT_EQ(apps[0]->parentFinderID, 4);
    ASSERT_EQ(apps[0]->childrens.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(apps[0]->childrens[k]->finderID(), static_cast<std::int64_t>(k));
        EXPECT_EQ(apps[0]->childrens[k]->parentFileInfo.lock(), apps[0]);
        EXPECT_EQ(apps[0]->childrens[k]->fileKind, 4);
    }

    bool called = false;
    auto untouched = std::make_shared<FeatureInformation>(7401, 1, "", "Optimization", "",
                                                          std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    // "regular", the capitalised "Pro" and an empty word all produce no progress and no
    // completion, so only the exact lower-case "pro" starts a scan.
    for (const char* word : {"regular", "Pro", ""})
        OptimizationService::shard().scanOptimization(untouched, word, {}, {}, [&](float) { called = true; }, {},
                                                      [&](const FeatureInformationPtr&, std::int64_t) { called = true; },
                                                      nullptr);
    waitFor([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_FALSE(called);
    // Raw 3 maps to Clean; 0 and 5 lie outside the accepted range and give an empty optional.
    EXPECT_EQ(OptimizationService::optimizationIDFromRaw(3), OptimizationService::OptimizationID::Clean);
    EXPECT_FALSE(OptimizationService::optimizationIDFromRaw(0));
    EXPECT_FALSE(OptimizationService::optimizationIDFromRaw(5));
}

// One service record under its application record, as the scan makes them; the application record
// is held where a category would hold it.
std::vector<FileInformationPtr> applicationRecords;
// The service record's word is stored in attachInformation as std::string. The owner is kept in
// applicationRecords so it outlives this call, because tests reach it through
// parentFileInfo.lock(), a weak reference.
FileInformationPtr serviceRecord(const fs::path& app, const std::string& label, const std::string& word) {
    auto owner = std::make_shared<FileInformation>(0, 0, 4, app.filename().string(), "", 0, Date(),
                                                   URL::fileURL(app.string(), true), "", false, true, std::any(),
                                                   std::vector<FileInformationPtr>{}, nullptr, 4, 0, nullptr);
    auto service = std::make_shared<FileInformation>(0, 0, 0, label, "", 0, Date(), URL::fileURL("", false), "", false,
                                                     true, std::any(word), std::vector<FileInformationPtr>{}, nullptr,
                                                     4, 0, owner);
    owner->childrens.push_back(service);
    applicationRecords.push_back(owner);
    return service;
}

// std::any_cast throws std::bad_any_cast if attachInformation does not hold a std::string.
std::string wordOf(const FileInformationPtr& record) { return std::any_cast<std::string>(record->attachInformation); }

TEST_F(OptimizationTest, SwitchingAServiceChangesItsWordOnlyOnSuccess) {
    const fs::path app = makeBundle(root / "Applications/Foo.app", "org.example.Foo");
    makeBundle(root / "Applications/Bar.app", "org.other.Bar");
    std::mutex mutex;
    std::vector<std::string> opened;
    std::vector<pid_t> terminated;
    std::vector<RunningApplications::Application> running;
    // The three workspace functions list running applications, terminate one and open a path. They
    // may run off the main thread, so each records under the shared mutex.
    OptimizationService::setWorkspace(
        {[&] { return running; },
         [&](const RunningApplications::Application& application) {
             std::lock_guard lock(mutex);
             terminated.push_back(application.pid);
             return true;
         },
         [&](const std::string& path) {
             std::lock_guard lock(mutex);
             opened.push_back(path);
             return true;
         }});
    // Waits for completion, then pumps 30 ms more to prove completion runs exactly once per
    // update.
    const auto update = [&](const FileInformationPtr& record) {
        std::atomic<int> finished{0};
        OptimizationService::shard().updateLoginItem(record, [&] { ++finished; });
        EXPECT_TRUE(waitFor([&] { return finished > 0; }));
        waitFor([] { return false; }, std::chrono::milliseconds(30));
        EXPECT_EQ(finished, 1);
    };

    // Nothing running: disabled at once.
    auto record = serviceRecord(app, "org.example.Foo.service", "Start");
    // With nothing running, "Start" switches to "Close" through one `--user disable` call and
    // nothing else.
    update(record);
    EXPECT_EQ(wordOf(record), "Close");
    EXPECT_EQ(readFile(calls), "--user disable org.example.Foo.service\n");

    // Only a word holding "Close" switches on; it opens the application first.
    update(record);
    EXPECT_EQ(wordOf(record), "Start");
    // Switching on opened the owning bundle's path before enabling.
    EXPECT_EQ(opened, std::vector<std::string>{app.string()});
    // The lower-case "close" is not read as "Close", so this record is switched off. Of the two
    // running processes, only pid 101, whose path is the owning bundle, is terminated.
    auto lower = serviceRecord(app, "org.example.Foo.service", "close");
    running = {{101, app.string()}, {102, (root / "Applications/Bar.app").string()}};
    update(lower);
    EXPECT_EQ(wordOf(lower), "Close");
    EXPECT_EQ(terminated, std::vector<pid_t>{101});

    // A command that fails keeps the word.
    units("", 1);
    running.clear();
    auto failing = serviceRecord(app, "org.example.Foo.service", "Start");
    update(failing);
    EXPECT_EQ(wordOf(failing), "Start");
    // Setting the word by hand checks that a failed enable also keeps "Close".
    failing->attachInformation = std::string("Close");
    update(failing);
    EXPECT_EQ(wordOf(failing), "Close");
}

// Switching a desktop entry completes before updateLoginItem returns, since finished is checked
// without waiting. The change is written to a user copy under ~/.config/autostart and the system
// entry keeps its bytes.
TEST_F(OptimizationTest, AutostartEntriesSwitchInTheUsersCopyOnly) {
    const fs::path app = makeBundle(root / "Applications/Foo.app", "org.example.Foo");
    // All three workspace functions are empty.
    OptimizationService::setWorkspace({{}, {}, {}});
    const std::string system = "[Desktop Entry]\nName=Foo\nExec=foo\nX-GNOME-Autostart-enabled=true\n";
    const fs::path systemEntry = writeFile(dir.path() / "xdg/autostart/org.example.Foo.desktop", system);
    auto record = serviceRecord(app, "org.example.Foo.desktop", "Start");
    std::atomic<int> finished{0};
    OptimizationService::shard().updateLoginItem(record, [&] { ++finished; });
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(wordOf(record), "Close");
    EXPECT_EQ(readFile(systemEntry), system);
    const fs::path userEntry = home / ".config/autostart/org.example.Foo.desktop";
    // The copy keeps the system keys, rewrites X-GNOME-Autostart-enabled in place and appends
    // Hidden.
    EXPECT_EQ(readFile(userEntry),
              "[Desktop Entry]\nName=Foo\nExec=foo\nX-GNOME-Autostart-enabled=false\nHidden=true\n");

    OptimizationService::shard().updateLoginItem(record, [&] { ++finished; });
    EXPECT_EQ(wordOf(record), "Start");
    // Switching back rewrites both keys in the user copy, to true and false.
    EXPECT_EQ(readFile(userEntry),
              "[Desktop Entry]\nName=Foo\nExec=foo\nX-GNOME-Autostart-enabled=true\nHidden=false\n");
    EXPECT_EQ(readFile(systemEntry), system);
}

// Used memory is positive and no larger than total; freeUpRam with a file URL and 10 reports
// false.
TEST_F(OptimizationTest, MemoryFiguresAndFreeingThatClaimsNothing) {
    FreeUpRamService service;
    const float used = service.getMemory();
    const float total = service.getAllMemory();
    EXPECT_GT(used, 0);
    EXPECT_LE(used, total);
    EXPECT_FALSE(service.freeUpRam(URL::fileURL("/x", false), 10));

    std::vector<std::tuple<bool, float, std::optional<std::string>>> answers;
    // The shared service answers once on the main thread with success false and a present but
    // empty text.
    OptimizationService::shard().freeUpRam([&](bool success, float freed, const std::optional<std::string>& text) {
        EXPECT_TRUE(platform::dispatch::isMainThread());
        answers.emplace_back(success, freed, text);
    });
    ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
    waitFor([] { return false; }, std::chrono::milliseconds(30));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(std::get<0>(answers[0]));
    EXPECT_EQ(std::get<2>(answers[0]), std::optional<std::string>(""));

    std::mutex mutex;
    std::vector<std::pair<bool, std::optional<std::string>>> purgeable;
    // cleanPurgeable may answer off the main thread, hence the mutex; it reports "Operation not
    // supported" and leaves no largefile behind in the support folder.
    OptimizationService::shard().cleanPurgeable([&](bool success, const std::optional<std::string>& error) {
        std::lock_guard lock(mutex);
        purgeable.emplace_back(success, error);
    });
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return !purgeable.empty();
    }));
    EXPECT_EQ(purgeable[0], std::make_pair(false, std::optional<std::string>("Operation not supported")));
    EXPECT_FALSE(fs::exists(OptimizationService::supportFolder() + "/largefile"));
}

// The proxy override supplies the test helper, so cleanDNS and rebuildSpotlight reach it without a
// real privileged connection.
TEST_F(OptimizationTest, DnsRepliesBecomeOneText) {
    auto helper = std::make_shared<FakeHelper>();
    PrivilegeHelper::shard().setProxyOverride([helper] {
        return std::pair<HelperProxy, std::optional<std::string>>{helper, std::nullopt};
    });
    struct Case {
        std::string label;
        FakeHelper::Script script;
        bool success;
        std::string text;
    };
    // A reply maps to its success flag, and a failed reply carries its code (8). A failed
    // connection becomes code 4, and no answer within the limit becomes code 2.
    const std::vector<Case> cases = {
        {"success", [](const Dictionary&, auto reply, auto) { reply(true, 1, Dictionary::object()); }, true, ""},
        {"failure", [](const Dictionary&, auto reply, auto) { reply(false, 8, Dictionary::object()); }, false, "error code:8"},
        {"lost", [](const Dictionary&, auto, auto failed) { failed("connection lost"); }, false, "error code:4"},
        {"no answer", [](const Dictionary&, auto, auto) {}, false, "error code:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        helper->script = c.script;
        // Only the unanswered case waits for the limit; a loaded machine must not turn a reply into a time-out.
        MaintenanceCall::setAnswerLimit(c.label == "no answer" ? std::chrono::milliseconds(40) : std::chrono::seconds(30));
        std::mutex mutex;
        std::vector<std::pair<bool, std::string>> answers;
        OptimizationService::shard().cleanDNS([&](bool success, const std::string& text) {
            std::lock_guard lock(mutex);
            answers.emplace_back(success, text);
        });
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(mutex);
            return !answers.empty();
        }));
        // Pumps 60 ms, longer than the 40 ms limit, so a time-out firing after a real reply would
        // appear as a second answer.
        waitFor([] { return false; }, std::chrono::milliseconds(60));
        std::lock_guard lock(mutex);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], std::make_pair(c.success, c.text));
        // Each DNS call sends OperationValue 1; the rebuild below sends 2.
        EXPECT_EQ(helper->lastSent(), Dictionary({{"OperationValue", 1}}));
    }
    // Back to the long limit so the rebuild cannot time out on a loaded machine.
    MaintenanceCall::setAnswerLimit(std::chrono::seconds(30));
    helper->script = [](const Dictionary&, auto reply, auto) { reply(true, 1, Dictionary::object()); };
    bool rebuilt = false;
    OptimizationService::shard().rebuildSpotlight([&](bool success, const std::string&) { rebuilt = success; });
    EXPECT_TRUE(waitFor([&] { return rebuilt; }));
    EXPECT_EQ(helper->lastSent(), Dictionary({{"OperationValue", 2}}));

    PrivilegeHelper::shard().setProxyOverride([] {
        return std::pair<HelperProxy, std::optional<std::string>>{nullptr, "Create authorization fail!"};
    });
    // Starts as {true, ""} so the check shows the callback ran before cleanDNS returned.
    std::pair<bool, std::string> none{true, ""};
    OptimizationService::shard().cleanDNS([&](bool success, const std::string& text) { none = {success, text}; });
    // The override's own message is not passed on; the caller sees "Privilege Install Fail!".
    EXPECT_EQ(none, std::make_pair(false, std::string("Privilege Install Fail!")));
}

TEST_F(OptimizationTest, MailIndexFilesMoveOnlyWhenNothingStandsInTheWay) {
    const fs::path mail = home / "Library/Mail";
    fs::create_directories(OptimizationService::supportFolder());
    // With no Mail folder the answer is (false, "Empty") and no backup folder is created.
    EXPECT_EQ(OptimizationService::shard().speedUpMail(), std::make_pair(false, std::string("Empty")));
    EXPECT_FALSE(fs::exists(OptimizationService::mailBackupFolder()));

    writeFile(mail / "V10/MailData/Envelope Index", "index");
    writeFile(mail / "V10/MailData/Envelope Index-wal", "wal");
    writeFile(mail / "V10/MailData/envelope lower", "lower");
    writeFile(mail / "V10/MailData/.Envelope hidden", "hidden");
    // Only names beginning with "Envelope" exactly are moved; the lower-case and the dot-prefixed
    // files stay in MailData.
    EXPECT_EQ(OptimizationService::shard().speedUpMail(), std::make_pair(true, std::string("")));
    const fs::path backup = OptimizationService::mailBackupFolder();
    EXPECT_EQ(readFile(backup / "Envelope Index"), "index");
    EXPECT_TRUE(fs::exists(backup / "Envelope Index-wal"));
    EXPECT_TRUE(fs::exists(mail / "V10/MailData/envelope lower"));
    EXPECT_TRUE(fs::exists(mail / "V10/MailData/.Envelope hidden"));

    // A second run replaces the first run's files.
    writeFile(mail / "V10/MailData/Envelope Other", "other");
    EXPECT_EQ(OptimizationService::shard().speedUpMail(), std::make_pair(true, std::string("")));
    EXPECT_FALSE(fs::exists(backup / "Envelope Index"));
    EXPECT_TRUE(fs::exists(backup / "Envelope Other"));

    // Same names in two stores, or a file held open: nothing moves.
    writeFile(mail / "V10/MailData/Envelope Index", "index");
    writeFile(mail / "V9/MailData/Envelope Index", "older index");
    auto result = OptimizationService::shard().speedUpMail();
    EXPECT_EQ(result, std::make_pair(false, std::string("Create Directory Fail:") + std::strerror(EEXIST)));
    EXPECT_TRUE(fs::exists(mail / "V10/MailData/Envelope Index"));
    EXPECT_TRUE(fs::exists(mail / "V9/MailData/Envelope Index"));
    EXPECT_TRUE(fs::exists(backup / "Envelope Other"));

    fs::remove(mail / "V9/MailData/Envelope Index");
    // A descriptor held open on an index file makes the run fail with EBUSY. It is closed right
    // after the call and before the checks.
    const int held = ::open((mail / "V10/MailData/Envelope Index").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    result = OptimizationService::shard().speedUpMail();
    ::close(held);
    EXPECT_EQ(result, std::make_pair(false, std::string("Create Directory Fail:") + std::strerror(EBUSY)));
    EXPECT_TRUE(fs::exists(mail / "V10/MailData/Envelope Index"));
}

// Builds an access table and adds one row per (service, client) pair with client_type 0,
// auth_value 2, auth_reason 3 and auth_version 1. ASSERT_* only returns from this void helper, so
// the calling test keeps running.
void makePermissionDatabase(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& rows) {
    fs::create_directories(path.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE access (service TEXT NOT NULL, client TEXT NOT NULL, client_type INTEGER NOT NULL, "
        "auth_value INTEGER NOT NULL, auth_reason INTEGER NOT NULL, auth_version INTEGER NOT NULL, csreq BLOB, "
        "policy_id INTEGER, indirect_object_identifier_type INTEGER, indirect_object_identifier TEXT NOT NULL "
        "DEFAULT 'UNUSED', indirect_object_code_identity BLOB, flags INTEGER, last_modified INTEGER NOT NULL "
        "DEFAULT (CAST(strftime('%s','now') AS INTEGER)), PRIMARY KEY (service, client, client_type, "
        "indirect_object_identifier));";
    for (const auto& [service, client] : rows)
        sql += "INSERT INTO access (service, client, client_type, auth_value, auth_reason, auth_version) VALUES ('" +
               service + "', '" + client + "', 0, 2, 3, 1);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(OptimizationTest, PermissionsOfOneApplicationFromBothDatabases) {
    const fs::path user = OptimizationService::userPermissionDatabase();
    const fs::path system = OptimizationService::systemPermissionDatabase();
    // The user database path is derived from XDG_DATA_HOME, which the base fixture points under
    // the test's home.
    EXPECT_EQ(user, home / ".local/share/com.apple.TCC/TCC.db");
    makePermissionDatabase(user, {{"kTCCServiceCamera", "org.Example.App"}, {"kTCCServiceMicrophone", "other.app"}});
    makePermissionDatabase(system, {{"kTCCServiceCamera", "org.example.app"},
                                    {"kTCCServiceSystemPolicyAllFiles", "org.example.app"}});
    const std::string userBytes = readFile(user);
    const std::string systemBytes = readFile(system);
    // Clients are matched regardless of case, and rows from both databases merge under one key:
    // Camera, granted in both, appears once in the set, while other.app is left out.
    EXPECT_EQ(OptimizationService::singleApplicationPermission("ORG.example.APP"),
              (std::map<std::string, std::set<std::string>>{
                  {"org.example.app", {"kTCCServiceCamera", "kTCCServiceSystemPolicyAllFiles"}}}));
    EXPECT_TRUE(OptimizationService::singleApplicationPermission("missing.app").empty());
    // Reading leaves both files byte-identical and creates no journal file.
    EXPECT_EQ(readFile(user), userBytes);
    EXPECT_EQ(readFile(system), systemBytes);
    EXPECT_FALSE(fs::exists(user.string() + "-journal"));
}

TEST_F(OptimizationTest, PermissionResetNeedsExitZeroAndItsWord) {
    struct Case {
        std::string script;
        bool expected;
    };
    // Exit 0 with the reset message or with TRUE counts as success. Exit 1 fails even when the
    // output says true, and exit 0 with other output fails.
    const std::vector<Case> cases = {
        {"echo \"Successfully reset $2 for $3\"\nexit 0\n", true},
        {"echo TRUE\nexit 0\n", true},
        {"echo true\nexit 1\n", false},
        {"echo nothing\nexit 0\n", false},
    };
    const fs::path tool = dir.path() / "tccutil";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The same script path is overwritten for each case before it is set as the tool.
        OptimizationService::setTccutilPath(writeScript(tool, c.script).string());
        EXPECT_EQ(OptimizationService::cleanSinglePermission(PrivacyScanService::AppPermissionsName::kTCCServiceCamera,
                                                             "org.example.app"),
                  c.expected);
    }
    // A tool path that does not exist also gives false.
    OptimizationService::setTccutilPath((dir.path() / "absent").string());
    EXPECT_FALSE(OptimizationService::cleanSinglePermission(PrivacyScanService::AppPermissionsName::kTCCServiceCamera,
                                                            "org.example.app"));
}

}  // namespace
