/*
 * Tests DuplicateFinderCleanService against a real duplicate scan. SetUp writes three groups of
 * matching files into a temporary tree, runs the shared DuplicateFinderScanSerive to completion
 * under the main-queue pump and requires exactly three groups. It also overrides the privilege
 * helper so that it reports it is not installed. Each test then ticks copies and groups, hands the
 * scan result to the cleaner with setCleanData, and starts the clean. It pumps until the Listener
 * hears cleanDone, then checks totals, progress steps, the files on disk and what the scanner had
 * published by then.
 */
#include "Service/CleanService/DuplicateFinderCleanService.h"

#include "../ScanService/DuplicateTree.h"
#include "KelvraVersion.h"
#include "Service/ScanService/DuplicateFinderScanSerive.h"
#include "TempDir.h"
#include "Util/PreferenceService.h"
#include "engine/clean/PrivilegeHelper.h"
#include "kit/MainQueuePump.h"
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

#include <set>

namespace fs = std::filesystem;
using duplicatetree::KiB;
using kelvra::FileInformationPtr;

namespace {

// Only records that the scan finished, so pumpUntil can wait on it.
struct NullScanDelegate : ScanServiceProtocol {
    bool finished = false;
    void beforeScan() override {}
    void showPercent(double) override {}
    void scanDone(bool) override { finished = true; }
};

// What the done screen hears, with the scan driver's result as it stood at cleanDone().
struct Listener : CleanProtocol {
    std::vector<float> percents;
    std::vector<bool> dones;
    kelvra::CategoryInformationPtr resultAtDone;
    std::vector<std::string> modelsAtDone;
    void cleanPercent(float percent) override { percents.push_back(percent); }
    void cleanProgress(std::int64_t, const std::string&) override {}
    // Snapshots the scanner's published result and model titles at this moment, so the test checks
    // what was published before cleanDone rather than after.
    void cleanDone(bool isInterrupted) override {
        dones.push_back(isInterrupted);
        auto& scanner = DuplicateFinderScanSerive::shared();
        resultAtDone = scanner.scanResult;
        for (const auto& model : scanner.categoryInformationModels) {
            modelsAtDone.push_back(model->categoryInformation->title);
        }
    }
};

// Waits up to 20 s by default, since a real scan and clean run; events are processed in 10 ms
// batches.
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return done();
}

class DuplicateFinderCleanServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::foundation::Bundle::setMainBundleRootForTesting(KELVRA_BUNDLE_DIR);
        kit::MainQueuePump::install();
        // Every helper request gets a null proxy and an error message instead of a connection.
        kelvra::PrivilegeHelper::shard().setProxyOverride([] {
            return std::pair<kelvra::HelperProxy, std::optional<std::string>>{
                nullptr, std::optional<std::string>("The helper is not installed")};
        });
        using duplicatetree::write;
        // Files with equal size and an equal third argument form one group: a has 2 copies of 600
        // KiB, b has 2 of 700 KiB (one under sub), and c has 3 of 1100 KiB (one under sub).
        write(root() / "a1", 600 * KiB, 1);
        write(root() / "a2", 600 * KiB, 1);
        write(root() / "b1", 700 * KiB, 4);
        write(root() / "sub/b2", 700 * KiB, 4);
        write(root() / "c1.dat", 1100 * KiB, 2);
        write(root() / "c2.dat", 1100 * KiB, 2);
        write(root() / "sub/c3.dat", 1100 * KiB, 2);
        PreferenceService::setDuplicate(512);
        auto& scanner = DuplicateFinderScanSerive::shared();
        scanner.setScanDelegate(&scanDelegate_);
        scanner.setScanPaths({platform::foundation::URL::fileURL(root().string(), true)});
        scanner.start();
        ASSERT_TRUE(pumpUntil([&] { return scanDelegate_.finished; }));
        ASSERT_NE(scanner.scanResult, nullptr);
        ASSERT_EQ(scanner.scanResult->childrens.size(), 3u);
    }
    void TearDown() override {
        DuplicateFinderScanSerive::shared().setScanDelegate(nullptr);
        DuplicateFinderCleanService::shared().setCleanDelegate(nullptr);
        kelvra::PrivilegeHelper::shard().resetForTesting();
        platform::foundation::Bundle::setMainBundleRootForTesting("");
    }

    fs::path root() const { return temp_.path() / "tree"; }
    // Matches only the final path component, so "b2" finds the copy at sub/b2; it returns nullptr
    // when no group holds the name.
    FileInformationPtr group(const std::string& name) const {
        for (const auto& made : DuplicateFinderScanSerive::shared().scanResult->childrens) {
            for (const auto& copy : made->childrens) {
                if (fs::path(copy->url.path()).filename() == name) return made;
            }
        }
        return nullptr;
    }
    // Requires that some group holds name, because the result of group(name) is dereferenced
    // directly.
    FileInformationPtr copy(const std::string& name) const {
        for (const auto& made : group(name)->childrens) {
            if (fs::path(made->url.path()).filename() == name) return made;
        }
        return nullptr;
    }

    testsupport::TempDir temp_;
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so settings and home paths stay
    // inside it.
    testsupport::ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    NullScanDelegate scanDelegate_;
};

}  // namespace

TEST_F(DuplicateFinderCleanServiceTest, RemovesTheTickedCopiesAndPublishesTheTidiedResult) {
    auto& cleaner = DuplicateFinderCleanService::shared();
    const auto result = DuplicateFinderScanSerive::shared().scanResult;
    // Group c mixed with one copy ticked; group b ticked whole; group a unticked.
    copy("c2.dat")->state = 1;
    // -1 marks group c as mixed, with c2.dat as its only ticked copy.
    group("c2.dat")->state = -1;
    copy("b1")->state = 1;
    copy("b2")->state = 1;
    group("b1")->state = 1;
    // a1 is ticked but group a keeps its initial state, so a1 stays out of the totals.
    copy("a1")->state = 1;  // under an unticked group: not counted

    cleaner.setCleanData(result);
    // The second call checks that the totals are recomputed rather than added on top.
    cleaner.setCleanData(result);  // a second call gives the same totals, not twice them
    // The three files are c2.dat, b1 and b2, so the size is 1100 + 2 × 700 = 2500 KiB.
    EXPECT_EQ(cleaner.cleaningFileCount, 3);
    EXPECT_EQ(cleaner.cleaningFileSize, (1100 + 2 * 700) * KiB);
    std::set<std::string> expectedKinds;
    // The expected kinds are those in childrenCateogry that list group c or group b.
    for (const auto& kind : *result->childrenCateogry) {
        for (const auto& listed : kind->childrens) {
            if (listed == group("c2.dat") || listed == group("b1")) expectedKinds.insert(kind->title);
        }
    }
    std::set<std::string> kinds;
    for (const auto& kind : cleaner.cleaningCategory) kinds.insert(kind->title);
    EXPECT_FALSE(kinds.empty());
    EXPECT_EQ(kinds, expectedKinds);

    Listener listener;
    cleaner.setCleanDelegate(&listener);
    cleaner.startClean();
    ASSERT_TRUE(pumpUntil([&] { return !listener.dones.empty(); }));
    // Four progress reports ending at 100, then a single done that was not interrupted.
    EXPECT_EQ(listener.percents, (std::vector<float>{25, 50, 75, 100}));
    EXPECT_EQ(listener.dones, std::vector<bool>{false});
    EXPECT_EQ(cleaner.cleanedFileSize, (1100 + 2 * 700) * KiB);
    EXPECT_TRUE(cleaner.errorFiles.empty());

    // Published before cleanDone: the result without "File" but with its Archive kind.
    ASSERT_NE(listener.resultAtDone, nullptr);
    // The published model titles begin with the result's own title, then the fixed kinds, with
    // "File" absent and "Archive" present.
    EXPECT_EQ(listener.modelsAtDone, (std::vector<std::string>{listener.resultAtDone->title, "Folder", "Document",
                                                               "Media", "Picture", "Other", "Archive"}));
    // Group b lost both of its copies and is dropped; groups a and c remain.
    EXPECT_EQ(listener.resultAtDone->childrens.size(), 2u) << "group b lost both copies";
    // "sub/b2" is a relative path, joined under root like the others.
    for (const char* gone : {"c2.dat", "b1", "sub/b2"}) EXPECT_FALSE(fs::exists(root() / gone)) << gone;
    for (const char* kept : {"a1", "a2", "c1.dat", "sub/c3.dat"}) EXPECT_TRUE(fs::exists(root() / kept)) << kept;
}

TEST_F(DuplicateFinderCleanServiceTest, AStartWithoutDataStillEnds) {
    // A fresh service never given setCleanData: its start still reports 100 and a done that was
    // not interrupted.
    DuplicateFinderCleanService fresh;
    Listener listener;
    fresh.setCleanDelegate(&listener);
    const auto before = DuplicateFinderScanSerive::shared().scanResult;
    fresh.startClean();
    ASSERT_TRUE(pumpUntil([&] { return !listener.dones.empty(); }));
    EXPECT_EQ(listener.percents, std::vector<float>{100});
    EXPECT_EQ(listener.dones, std::vector<bool>{false});
    EXPECT_EQ(DuplicateFinderScanSerive::shared().scanResult, before) << "nothing is published";
    EXPECT_EQ(fresh.cleanedFileSize, 0);
}
