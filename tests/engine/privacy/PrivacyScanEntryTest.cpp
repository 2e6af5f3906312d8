/*
 * Exercises the whole privacy scan through scanPrivacy. Each test passes a feature record, a
 * version word and four callbacks, then pumps the main loop until a Delivery record holds a done
 * call and a final percent of exactly 1.0. The callbacks can fire off the main thread, so Delivery
 * guards its fields with a mutex. The fixture's serial queue is also handed to the scan, which
 * lets the done callback check which queue it ran on. TearDown puts the shared scan status back to
 * end and clears the system version override, so every test starts idle. Assertions read the
 * category tree written into the feature and the log text added during the scan.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "PrivacyFixture.h"
#include "engine/core/LogService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

using namespace privacytest;
using kelvra::FeatureInformation;
using kelvra::FeatureInformationPtr;
using kelvra::PrivacyScanService;
using kelvra::SuperScanService;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One id serves both the feature record and the SuperScanService status that TearDown resets.
constexpr std::int64_t kFeature = 31;

// Held by shared_ptr so callbacks still running after a test swaps in a new Delivery write into
// the old one, not freed memory.
struct Delivery {
    std::mutex mutex;
    std::vector<float> percents;
    int done = 0;
    bool doneOnDispatch = false;
    int other = 0;  // progress and singleDone, which a privacy scan never calls

    // Both conditions are required, so a done call that lands before the last percent keeps the
    // wait going.
    bool finished() {
        std::lock_guard lock(mutex);
        return done > 0 && !percents.empty() && percents.back() == 1.0f;
    }
};

// Flushes first so buffered entries reach the file; callers take the suffix past an earlier read
// to see only new lines.
std::string logText() {
    kelvra::LogService::shard().flush();
    std::ifstream in(kelvra::LogService::shard().logPath().path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search resumes one character past each hit, so overlapping matches count separately:
    // "aa" in "aaa" counts 2.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class PrivacyScanEntryTest : public PrivacyTest {
protected:
    // Starts with no categories; every scan rebuilds categoryInfo from scratch.
    FeatureInformationPtr feature = std::make_shared<FeatureInformation>(
        kFeature, 1, "", "Privacy", "", std::vector<kelvra::CategoryInformationPtr>{}, nullptr, std::any());
    std::shared_ptr<threadloom::SerialGCDService> dispatch =
        std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();

    void TearDown() override {
        SuperScanService::setScanStatus(kFeature, SuperScanService::ScanState::end);
        PrivacyScanService::setSystemVersionForTesting(std::nullopt);
    }

    void scan(const std::string& version = "pro") {
        // Copies the pointers so the lambdas capture values rather than this and keep the current
        // Delivery alive.
        auto d = delivery;
        auto queue = dispatch;
        PrivacyScanService::scanPrivacy(
            feature, version, [d](const std::string&, std::int64_t) { ++d->other; },
            [d](float value) {
                std::lock_guard lock(d->mutex);
                d->percents.push_back(value);
            },
            [d](std::int64_t, std::int64_t) { ++d->other; },
            [d, queue](const FeatureInformationPtr&, std::int64_t size) {
                std::lock_guard lock(d->mutex);
                ++d->done;
                // Assigned rather than OR-ed, so the last done call decides the flag.
                d->doneOnDispatch = queue->serialDispatchQuene()->isCurrent() && size == 0;
            },
            dispatch, 1ms);
    }

    bool waitFinished() {
        const bool arrived = platform::dispatch::runMainUntil([this] { return delivery->finished(); }, 10s);
        // Pumps 30ms more after arrival so a stray second done or percent lands before the test
        // counts them.
        platform::dispatch::runMainUntil([] { return false; }, 30ms);
        return arrived;
    }

    std::vector<std::string> categoryTitles() const {
        std::vector<std::string> result;
        for (const auto& category : feature->categoryInfo) result.push_back(category->title);
        return result;
    }
};

}  // namespace

TEST_F(PrivacyScanEntryTest, WithoutBrowsersThreeSourcesComeOnce) {
    const std::string logBefore = logText();
    scan();
    // A second call while the scan runs is refused.
    scan();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(delivery->done, 1);
    EXPECT_TRUE(delivery->doneOnDispatch);
    EXPECT_EQ(delivery->other, 0);
    // Without browser profiles only three categories appear, with finderIDs 0, 1, 2 in that order.
    EXPECT_EQ(categoryTitles(), (std::vector<std::string>{"Safari", "Recent Item", "Application Permissions"}));
    for (std::size_t i = 0; i < feature->categoryInfo.size(); ++i) {
        EXPECT_EQ(feature->categoryInfo[i]->finderID(), static_cast<std::int64_t>(i));
        EXPECT_EQ(feature->categoryInfo[i]->kind, 7);
    }
    EXPECT_EQ(feature->categoryInfo[0]->childrens.size(), 6u);
    EXPECT_EQ(SuperScanService::scanStatus(kFeature), static_cast<std::int64_t>(SuperScanService::ScanState::end));
    // Stops before the final pair; the last value is already pinned to 1.0 by finished().
    for (std::size_t i = 1; i + 1 < delivery->percents.size(); ++i)
        EXPECT_LE(delivery->percents[i - 1], delivery->percents[i]);

    // Drops the log text that existed before the scan, so counts cover only this run.
    const std::string log = logText().substr(logBefore.size());
    EXPECT_EQ(count(log, "PrivacyScanService Start"), 1u);
    EXPECT_EQ(count(log, ":Privacy Info:Default"), 1u);
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(count(log, "PrivacyScanService Scan Done:" + std::to_string(n)), 1u);
}

TEST_F(PrivacyScanEntryTest, BrowsersPresentKeepTheSourceOrder) {
    // Creating the profile folders alone makes both browsers appear, placed between Safari and
    // Recent Item.
    fs::create_directories(chromeProfile());
    fs::create_directories(firefoxProfile());
    scan();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(categoryTitles(),
              (std::vector<std::string>{"Safari", "Chrome", "Firefox", "Recent Item", "Application Permissions"}));
    // Ids follow final position, so the last of five categories gets 4.
    EXPECT_EQ(feature->categoryInfo[4]->finderID(), 4);
    EXPECT_EQ(feature->categoryInfo[1]->childrens.size(), 8u);
    EXPECT_EQ(std::any_cast<std::string>(feature->categoryInfo[2]->attachInfomation), firefoxProfile().string());

    // A new scan replaces the whole tree.
    delivery = std::make_shared<Delivery>();
    // Removing the Firefox folder drops its category on the next scan, proving the tree is
    // rebuilt.
    fs::remove_all(home / ".mozilla");
    scan();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(categoryTitles(),
              (std::vector<std::string>{"Safari", "Chrome", "Recent Item", "Application Permissions"}));
}

TEST_F(PrivacyScanEntryTest, OtherVersionWordsChangeNothing) {
    // Status is end first, so nothing but the version word can stop the "free" call.
    SuperScanService::setScanStatus(kFeature, SuperScanService::ScanState::end);
    scan("free");
    platform::dispatch::runMainUntil([] { return false; }, 30ms);
    EXPECT_EQ(delivery->done, 0);
    EXPECT_TRUE(delivery->percents.empty());
    EXPECT_EQ(SuperScanService::scanStatus(kFeature), static_cast<std::int64_t>(SuperScanService::ScanState::end));
    // A "pro" scan still runs afterwards, so the "free" call left no running state behind.
    scan();
    EXPECT_TRUE(waitFinished());
}

TEST_F(PrivacyScanEntryTest, PermissionsSkippedOnTenFourteen) {
    const fs::path database = home / ".local/share/com.apple.TCC/TCC.db";
    execute(database, schema::permissions);
    execute(database, "INSERT INTO access(service,client,client_type,auth_value,auth_reason,auth_version) "
                      "VALUES ('kTCCServiceCamera','org.example.app',0,2,0,1);");
    fs::create_directories(home / "Applications/App.app/Contents");
    ASSERT_TRUE(PropertyList(PropertyList::Dictionary{{"CFBundleIdentifier", "org.example.app"}})
                    .writeFile((home / "Applications/App.app/Contents/Info.plist").string(),
                               PropertyList::Format::Xml));
    struct Case {
        PrivacyScanService::SystemVersion version;
        std::size_t applications;
    };
    // Each case gives a system version and the expected count of application nodes: none for
    // 10.14.6, one for 10.15.0 and for 11.0.0.
    for (const Case& c : std::vector<Case>{{{10, 14, 6}, 0}, {{10, 15, 0}, 1}, {{11, 0, 0}, 1}}) {
        SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor));
        PrivacyScanService::setSystemVersionForTesting(c.version);
        delivery = std::make_shared<Delivery>();
        scan();
        ASSERT_TRUE(waitFinished());
        // No browser profiles exist, so index 2 is Application Permissions.
        ASSERT_EQ(feature->categoryInfo.size(), 3u);
        EXPECT_EQ(feature->categoryInfo[2]->childrens.size(), c.applications);
    }
}
