/*
 * Runs RootScanService over feature records through FakeDriver, whose stub engine keeps each
 * record's callbacks so the test can fire them later from another thread. Recorder stands for the
 * Home screen delegate: it notes each event and whether any arrived off the main thread. A typical
 * test starts the driver, fires callbacks from a separate thread, and pumps the main queue until
 * the driver stops running. The tests check event order, totals and models, stop and restart
 * handling, stale or late callbacks, a null record, a gone driver or screen, and stopAll. The last
 * test runs the real system junk scan on a fixture home.
 */
#include "Service/ScanService/RootScanService/RootScanService.h"

#include "TempDir.h"
#include "engine/core/ModuleInformation.h"
#include "engine/junk/SystemScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <QObject>

#include <filesystem>
#include <fstream>
#include <thread>

using kelvra::FeatureInformationPtr;
using namespace std::chrono_literals;

namespace {

// Records what reaches the Home screen, and whether it came on the main thread.
class Recorder : public QObject, public ScanServiceProtocol {
public:
    std::vector<std::string> events;
    bool offMain = false;
    void beforeScan() override { note("before"); }
    // Keeps four characters of std::to_string, so 0.5 is noted as "percent 0.50" and 1.0 as
    // "percent 1.00".
    void showPercent(double percent) override { note("percent " + std::to_string(percent).substr(0, 4)); }
    void scanDone(bool isInterrupted) override { note(isInterrupted ? "done interrupted" : "done"); }

private:
    void note(const std::string& event) {
        // Once set it stays set, so a single call off the main thread fails the check.
        offMain = offMain || !platform::dispatch::isMainThread();
        events.push_back(event);
    }
};

// Each of the `categories` categories has size 0 and no files, so any size or children seen later
// come from the scan results.
FeatureInformationPtr record(std::int64_t finderID, int categories) {
    std::vector<kelvra::CategoryInformationPtr> list;
    for (int i = 0; i < categories; ++i) {
        list.push_back(std::make_shared<kelvra::CategoryInformation>(
            1, i, "c" + std::to_string(i), "", 0, "", 1, std::vector<platform::foundation::URL>{},
            std::vector<kelvra::FileInformationPtr>{}, nullptr, std::any(), 0, false));
    }
    return std::make_shared<kelvra::FeatureInformation>(finderID, 0, "", "record", "", list, nullptr,
                                                        std::any());
}

kelvra::FileInformationPtr file(const std::string& name, std::int64_t size) {
    return std::make_shared<kelvra::FileInformation>(
        1, 0, 0, name, "", size, kelvra::Date{}, *platform::foundation::URL::parse("file:///tmp/" + name), "",
        true, false, std::any(), std::vector<kelvra::FileInformationPtr>{}, nullptr, 0, 0, nullptr);
}

// A driver over a fake engine entry: each call is kept so the test can fire its callbacks from
// another thread, as the engine does.
class FakeDriver : public RootScanService {
public:
    // Handed to the scan by initData in place of the base class's list.
    std::vector<FeatureInformationPtr> records;
    // One entry per record the driver asked the engine to scan, in order, so its size tells how
    // far the run has got.
    std::vector<ScanCallbacks> calls;
    // The record-level completion taken with each call, kept so a test can fire it after the
    // driver is gone.
    std::vector<std::function<void(const FeatureInformationPtr&, std::int64_t)>> infoDones;

    // Calls the base first, then replaces scanModules, so a restart begins from records.
    void initData() override {
        RootScanService::initData();
        scanModules = records;
    }
    // The stub starts no work; nothing completes until the test fires the kept callbacks.
    void scanNext() override {
        scanNextWith([this](const FeatureInformationPtr&, ScanCallbacks callbacks, const auto&) {
            calls.push_back(std::move(callbacks));
            infoDones.push_back(engineInfoDone());
        });
    }
    // Forwards straight to sendShowPercent and recordDone, so the tests see the base class's own
    // delivery and bookkeeping.
    void showPercent(float percent) override { sendShowPercent(percent); }
    void done(const ScanResults& dict) override { recordDone(dict); }
};

// Joins the thread, so every callback has returned before the test goes on; delivery to the
// delegate still needs the main queue pumped.
void fromEngineThread(const std::function<void()>& fire) {
    std::thread(fire).join();
}

// Pumps the main queue for 50 ms with a condition that never holds, giving queued deliveries time
// to run.
void pumpMain() {
    platform::dispatch::runMainUntil([] { return false; }, 50ms);
}

// One entry keyed by the category's position in the record, holding the files and a summary whose
// size becomes the category's size, e.g. 30 for files of 10 and 20.
RootScanService::ScanResults results(std::int64_t position, std::vector<kelvra::FileInformationPtr> files,
                                     std::int64_t size) {
    RootScanService::ScanResults dict;
    dict[position] = {std::move(files),
                      std::make_shared<kelvra::ScanFilesInformation>(
                          *platform::foundation::URL::parse("file:///tmp/"), size, 1, 0, 0)};
    return dict;
}

}  // namespace

TEST(RootScanService, AnEmptyRunReportsInOrderOnTheMainThread) {
    FakeDriver driver;
    Recorder screen;
    driver.setScanDelegate(&screen);
    driver.start();
    // With no records, start reports all three events before it returns, without any pumping.
    EXPECT_EQ(screen.events, (std::vector<std::string>{"before", "percent 1.00", "done"}));
    EXPECT_FALSE(screen.offMain);
    EXPECT_FALSE(driver.isScanning);
    EXPECT_TRUE(driver.calls.empty());
}

TEST(RootScanService, RecordsAreScannedInTurnAndTheirResultsKept) {
    FakeDriver driver;
    driver.records = {record(901, 2), record(902, 1)};
    Recorder screen;
    driver.setScanDelegate(&screen);
    driver.start();
    // Only the first record is handed to the engine until its done arrives.
    ASSERT_EQ(driver.calls.size(), 1u);
    EXPECT_EQ(screen.events, std::vector<std::string>{"before"}) << "beforeScan comes before any result";

    auto first = driver.calls[0];
    fromEngineThread([&] {
        first.showPercent(0.5f);
        // Position 1 means the second category of the first record gets size 30 and both files.
        first.done(results(1, {file("a", 10), file("b", 20)}, 30));
    });
    // The second record is asked for only after the first record's done reaches the main thread.
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return driver.calls.size() == 2; }, 3s));
    auto second = driver.calls[1];
    fromEngineThread([&] { second.done(results(0, {file("c", 5)}, 5)); });
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !driver.isRunning(); }, 3s));

    EXPECT_EQ(screen.events, (std::vector<std::string>{"before", "percent 0.50", "percent 1.00", "done"}));
    EXPECT_FALSE(screen.offMain);
    // 35 is the first record's 30 plus the second's 5.
    EXPECT_EQ(driver.scanedTotalAmount, 35);
    // Three models: the first record's two categories, then the second's one.
    ASSERT_EQ(driver.categoryInformationModels.size(), 3u);
    EXPECT_EQ(driver.records[0]->categoryInfo[1]->size, 30);
    EXPECT_EQ(driver.records[0]->categoryInfo[1]->childrens.size(), 2u);
    EXPECT_EQ(driver.categoryInformationModels[2]->categoryInformation, driver.records[1]->categoryInfo[0]);

    // A restart clears the results before anything new arrives.
    driver.start();
    // start clears the models, total and interrupt flag at once, before the engine answers.
    EXPECT_TRUE(driver.categoryInformationModels.empty());
    EXPECT_EQ(driver.scanedTotalAmount, 0);
    EXPECT_FALSE(driver.isInterrupt);
}

TEST(RootScanService, StopEndsOnceInterruptedAndDropsLateOrStaleCallbacks) {
    FakeDriver driver;
    driver.records = {record(903, 1), record(904, 1)};
    Recorder screen;
    driver.setScanDelegate(&screen);
    driver.start();
    auto stopped = driver.calls.at(0);

    // isScanning drops at once, while the engine still holds the stopped record.
    driver.stop();
    EXPECT_FALSE(driver.isScanning);
    driver.start();  // still stopping: ignored
    EXPECT_EQ(driver.calls.size(), 1u);
    fromEngineThread([&] {
        stopped.showPercent(1.0f);  // what the ticker reports when the engine stops it
        stopped.progress("/tmp/late", 1);
        // Two completions of the stopped record still give a single "done interrupted", and
        // neither percent nor progress reaches the screen.
        stopped.done(results(0, {file("x", 1)}, 1));
        stopped.done(results(0, {file("x", 1)}, 1));
    });
    pumpMain();
    EXPECT_EQ(screen.events, (std::vector<std::string>{"before", "done interrupted"}));
    EXPECT_EQ(driver.calls.size(), 1u) << "no further record after a stop";

    // A new start: callbacks of the stopped one are stale.
    driver.start();
    ASSERT_EQ(driver.calls.size(), 2u);
    fromEngineThread([&] {
        stopped.showPercent(0.3f);
        stopped.done(results(0, {}, 0));
    });
    pumpMain();
    // The stale done neither ended the new run nor reached the screen.
    EXPECT_EQ(screen.events.back(), "before");
    EXPECT_TRUE(driver.isRunning());

    // A late tick of the first record after the second one started is ignored as well.
    auto current = driver.calls[1];
    fromEngineThread([&] { current.done(results(0, {}, 0)); });
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return driver.calls.size() == 3; }, 3s));
    // The record has already moved on to the next one, so this percent from the earlier record is
    // dropped.
    fromEngineThread([&] { current.showPercent(0.9f); });
    pumpMain();
    EXPECT_EQ(screen.events.back(), "before");
}

TEST(RootScanService, AMissingRecordEndsInterruptedWithoutScanningAndAGoneScreenHearsNothing) {
    FakeDriver driver;
    // A null record anywhere in the list stops the run before any record, even a valid first one,
    // is handed to the engine.
    driver.records = {record(905, 1), nullptr};
    auto screen = std::make_unique<Recorder>();
    driver.setScanDelegate(screen.get());
    EXPECT_TRUE(driver.isAvailable());  // nothing chosen yet
    driver.start();
    EXPECT_FALSE(driver.isAvailable());
    EXPECT_EQ(screen->events, (std::vector<std::string>{"before", "done interrupted"}));
    EXPECT_TRUE(driver.calls.empty());

    driver.records = {record(906, 1)};
    // scanDelegate reads null once the Recorder is destroyed, and the run then completes with no
    // delegate to call.
    screen.reset();
    EXPECT_EQ(driver.scanDelegate(), nullptr);
    driver.start();
    fromEngineThread([&] { driver.calls.at(0).done(results(0, {}, 0)); });
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !driver.isRunning(); }, 3s));
}

TEST(RootScanService, EngineCallbacksArrivingAfterTheDriverIsGoneDoNothing) {
    // The process's exit destroys drivers kept in function statics while the engine may still walk.
    auto driver = std::make_unique<FakeDriver>();
    driver->records = {record(907, 1)};
    Recorder screen;
    driver->setScanDelegate(&screen);
    driver->start();
    ASSERT_EQ(driver->calls.size(), 1u);
    const auto callbacks = driver->calls[0];
    const auto infoDone = driver->infoDones[0];
    // The driver is destroyed while the engine still holds its callbacks and the record
    // completion.
    driver.reset();
    fromEngineThread([&] {
        callbacks.progress("/tmp/late", 1);
        callbacks.showPercent(0.5f);
        callbacks.singleDone(0, 1);
        callbacks.done(results(0, {file("x", 1)}, 1));
        // Even the record-level completion from engineInfoDone does nothing once its driver is
        // gone.
        infoDone(record(907, 1), 1);
    });
    pumpMain();
    EXPECT_EQ(screen.events, std::vector<std::string>{"before"});
}

TEST(RootScanService, StopAllStopsARunningScanAndWaitsForItsEnd) {
    FakeDriver running;
    running.records = {record(908, 1)};
    Recorder screen;
    running.setScanDelegate(&screen);
    running.start();
    ASSERT_EQ(running.calls.size(), 1u);
    // The engine answers the stop a little later, from its own thread.
    std::thread engine([callbacks = running.calls[0]] {
        while (!kelvra::SuperScanService::isSuspended(908)) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);
        callbacks.done(results(0, {}, 0));
    });
    // Returns true once the running driver has ended within the 3 s limit.
    const bool ended = RootScanService::stopAll(3s);
    engine.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(running.isRunning());
    EXPECT_EQ(screen.events, (std::vector<std::string>{"before", "done interrupted"}));
    EXPECT_TRUE(RootScanService::stopAll(0ms)) << "nothing runs any more";
}

TEST(RootScanService, RunsOverTheRealSystemJunkEntryOnAFixtureHome) {
    testsupport::TempDir home;
    testsupport::ScopedEnv homeEnv("HOME", home.path().string());
    // 1200 + 800 bytes give the 2000 total expected below.
    home.write("junk/one.cache", std::string(1200, 'x'));
    home.write("junk/two.cache", std::string(800, 'y'));
    using platform::foundation::PropertyList;
    using Dict = PropertyList::Dictionary;
    using Array = PropertyList::Array;
    // One module with one feature and a single category whose URL starts with "~". The tilde must
    // resolve to the fixture HOME for the two cache files to be found.
    const PropertyList catalogue = Dict{
        {"m",
         Dict{{"finder", 1},
              {"title", "junk"},
              {"image", "i"},
              {"description", "d"},
              {"version", "1"},
              {"type", "t"},
              {"module",
               Array{Dict{{"finder", 77},
                          {"status", 0},
                          {"image", "i"},
                          {"title", "System Junk"},
                          {"description", "d"},
                          {"category", Array{Dict{{"finder", 0},
                                                  {"status", 1},
                                                  {"title", "Caches"},
                                                  {"image", "i"},
                                                  {"description", "d"},
                                                  {"type", "Common"},
                                                  {"urls", Array{Dict{{"url", "file://~/junk/"}}}}}}}}}}}}};
    const std::string path = (home.path() / "Feature.plist").string();
    ASSERT_TRUE(catalogue.writeFile(path, PropertyList::Format::Xml));
    // Reads the catalogue through the engine's own parser, so the feature record comes from
    // getModule rather than being built by hand.
    const auto modules = kelvra::ModuleInformation::getModule(path);
    ASSERT_EQ(modules.size(), 1u);

    // Unlike FakeDriver, it keeps the base class's showPercent and hands the callbacks to the real
    // system junk entry.
    class JunkDriver : public RootScanService {
    public:
        FeatureInformationPtr junk;
        void initData() override {
            RootScanService::initData();
            scanModules = {junk};
        }
        void scanNext() override {
            scanNextWith(
                [](const FeatureInformationPtr& record, ScanCallbacks callbacks, const auto& dispatch) {
                    // The callbacks and dispatch go to the engine unchanged, so progress, percents
                    // and results come from a real scan on the engine's threads.
                    kelvra::SystemScanService::scanSystemJunk(record, "pro", callbacks.progress,
                                                              callbacks.showPercent, callbacks.singleDone,
                                                              callbacks.done, dispatch);
                });
        }
        void done(const ScanResults& dict) override { recordDone(dict); }
    } driver;
    driver.junk = modules[0]->featureInfo.at(0);
    Recorder screen;
    driver.setScanDelegate(&screen);
    driver.start();
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !driver.isRunning(); }, 10s));
    EXPECT_EQ(screen.events.back(), "done");
    EXPECT_FALSE(screen.offMain);
    // Both files are found and sized, and their two entries become the children of the one
    // category model.
    EXPECT_EQ(driver.scanedTotalAmount, 2000);
    ASSERT_EQ(driver.categoryInformationModels.size(), 1u);
    EXPECT_EQ(driver.categoryInformationModels[0]->categoryInformation->childrens.size(), 2u);
}
