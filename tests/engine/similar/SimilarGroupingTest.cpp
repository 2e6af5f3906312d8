/*
 * Tests the grouping of similar pictures. Records made by PictureSet are passed to NewLSHSearch on
 * a serial queue, and each test reads the groups written under the All category, the completion
 * count and total, and the scan state. The cases cover exact copies, the gray-sample test, the
 * switch between an exact pass and the LSH result around one hundred keys, thresholds 3 and 4, and
 * the fallback for records that share a key. They also cover stopped and superseded runs, an empty
 * input and the older BK tree.
 */
#include <gtest/gtest.h>

#include "SimilarGroupingFixture.h"
#include "engine/core/LogService.h"
#include "engine/core/SuperScanService.h"
#include "engine/similar/OldBKTreeService.h"

using kelvra::SimilarScanRun;
using kelvra::SimilarScanService;
using kelvra::SuperScanService;
using namespace similartest;

namespace {

// Holds what one grouping left behind: the category its groups went into, how many completions
// arrived and the last total reported.
struct Grouped {
    kelvra::CategoryInformationPtr all;
    int doneCalls = 0;
    std::int64_t total = -1;
};

// Runs the grouping as a scan's last merge would, at similarity t, and waits for its end.
Grouped group(std::int64_t finderID, PictureSet& pictures, int t, std::uint64_t seed = 1) {
    auto feature = makeFeature(finderID);
    auto run = SimilarScanRun::start(feature, seed);
    EXPECT_TRUE(run);
    Grouped grouped{makeAllCategory(feature)};
    Completion completion;
    auto queue = serialQueue();
    // The argument after 6 is 2 only when t exceeds 5, so every test here, running at t 3 or 4,
    // passes 3.
    SimilarScanService::guardedMerge(queue, [&] {
        SimilarScanService::NewLSHSearch(queue, run, grouped.all, pictures.nodes, pictures.table, 6,
                                         t > 5 ? 2 : 3, t, {}, completion.callback(), nullptr);
    });
    // A completion that never comes fails here instead of hanging the test. doneCalls is read
    // after wait's extra pause, so the checks for exactly one completion would see a second one.
    EXPECT_TRUE(completion.wait());
    grouped.doneCalls = completion.count();
    grouped.total = completion.total;
    // Each grouping must leave the feature's scan state at end.
    EXPECT_EQ(SuperScanService::scanStatus(finderID),
              static_cast<std::int64_t>(SuperScanService::ScanState::end));
    return grouped;
}

// The fingerprint with the given positions flipped.
std::vector<int> flipped(std::vector<int> bits, std::initializer_list<int> positions) {
    // Positions are not checked, so each must lie below the fingerprint's length, which is 36 in
    // these tests; flipping a position twice restores it.
    for (int position : positions) bits[position] ^= 1;
    return bits;
}

}  // namespace

// 98 fillers plus two copies make exactly 100 keys. The copies share their fingerprint and gray
// samples, so they must form the only group, and its size and the reported total are 300 + 500 =
// 800.
TEST(SimilarGrouping, CopiesGroupUnderTheHeadsPathFromOneHundredKeys) {
    PictureSet pictures;
    pictures.addFillers(98);
    auto fingerprint = pictures.randomFingerprint();
    auto gray = pictures.randomGray();
    pictures.add("copy-a", fingerprint, gray, 300);
    pictures.add("copy-b", fingerprint, gray, 500);
    const auto grouped = group(3711, pictures, 3);
    EXPECT_EQ(grouped.doneCalls, 1);
    ASSERT_EQ(grouped.all->childrens.size(), 1u);
    const auto& only = grouped.all->childrens.front();
    // The head is the greatest path: the list is sorted greatest first.
    EXPECT_EQ(only->title, pictures.path("copy-b"));
    EXPECT_EQ(childTitles(only), (std::vector<std::string>{"copy-b.jpg", "copy-a.jpg"}));
    EXPECT_EQ(only->size, 800);
    EXPECT_EQ(only->levelInt, 1);
    EXPECT_EQ(grouped.total, 800);
    const auto& first = only->childrens.front();
    EXPECT_EQ(first->levelInt, 2);
    EXPECT_EQ(first->parentFileInfo.lock(), only);
    // copy-b was added last, so it is nodes[99], and its record is attached to the group's first
    // child.
    EXPECT_EQ(std::any_cast<kelvra::SimilarNodePtr>(first->attachInformation)->name,
              pictures.nodes[99]->name);
}

// 96 fillers plus four pictures give 100 keys. Compared with m-head, l-near is two bits off with
// one far gray sample, k-far has the same bits but four far samples, and j-other is one bit off
// with the same samples. Only k-far is expected to be left out.
TEST(SimilarGrouping, MembersNeedCloseGrayAndJoinOneGroupOnly) {
    PictureSet pictures;
    pictures.addFillers(96);
    auto fingerprint = pictures.randomFingerprint();
    auto gray = pictures.randomGray();
    auto farGray = gray;
    for (int k : {0, 5, 9, 20}) farGray[k] = (farGray[k] + 40) % 255;  // four samples off by more than 10
    auto nearGray = gray;
    // This copy has one sample off, against four in farGray, and the test expects it to be
    // grouped.
    nearGray[3] = (nearGray[3] + 40) % 255;
    pictures.add("m-head", fingerprint, gray);
    pictures.add("l-near", flipped(fingerprint, {1, 2}), nearGray);
    pictures.add("k-far", fingerprint, farGray);
    pictures.add("j-other", flipped(fingerprint, {30}), gray);
    const auto grouped = group(3712, pictures, 3);
    EXPECT_EQ(grouped.doneCalls, 1);
    std::map<std::string, int> claims;
    for (const auto& groupRecord : grouped.all->childrens)
        for (const auto& name : childTitles(groupRecord)) ++claims[name];
    EXPECT_EQ(claims["m-head.jpg"], 1);
    EXPECT_EQ(claims["l-near.jpg"], 1);
    EXPECT_EQ(claims["j-other.jpg"], 1);
    EXPECT_EQ(claims.count("k-far.jpg"), 0u);
    // Besides the named pictures, no filler may appear in more than one group either.
    for (const auto& [name, count] : claims) EXPECT_EQ(count, 1) << name;
}

TEST(SimilarGrouping, BelowOneHundredKeysTheExactPassTitlesByFileName) {
    // With the two twins added, 97 and 98 fillers give 99 and 100 keys, one on each side of the
    // switch. PictureSet always seeds 7, so the fillers and samples repeat from run to run.
    for (int fillers : {97, 98}) {
        SCOPED_TRACE(fillers);
        PictureSet pictures;
        pictures.addFillers(fillers);
        auto fingerprint = pictures.randomFingerprint();
        pictures.add("twin-a", fingerprint, pictures.randomGray());
        // The twins are one bit apart, and their gray samples are drawn independently.
        pictures.add("twin-b", flipped(fingerprint, {4}), pictures.randomGray());
        const auto grouped = group(3713, pictures, 3);
        EXPECT_EQ(grouped.doneCalls, 1);
        if (fillers == 97) {
            // 99 keys: exact pass, no gray test, titled by the querying picture's name.
            ASSERT_EQ(grouped.all->childrens.size(), 1u);
            EXPECT_EQ(grouped.all->childrens.front()->title, "twin-b");
        } else {
            // 100 keys: the LSH result stands, and random gray samples keep the twins apart.
            EXPECT_TRUE(grouped.all->childrens.empty());
        }
    }
}

// From z-a, y-b is 2 bits away and x-c is 4; y-b to x-c is 2. At t 3, x-c stays out, and at 4 it
// joins. The head is z-a, the greatest name, and with three keys the exact pass titles the group
// by name.
TEST(SimilarGrouping, SmallSetExampleAtThreeAndFour) {
    for (int t : {3, 4}) {
        SCOPED_TRACE(t);
        PictureSet pictures;
        std::vector<int> a(36, 0);
        pictures.add("z-a", a, pictures.randomGray());
        pictures.add("y-b", flipped(a, {0, 1}), pictures.randomGray());
        pictures.add("x-c", flipped(a, {0, 1, 2, 3}), pictures.randomGray());
        const auto grouped = group(3714, pictures, t);
        ASSERT_EQ(grouped.all->childrens.size(), 1u);
        const auto& only = grouped.all->childrens.front();
        EXPECT_EQ(only->title, "z-a");
        if (t == 3)
            EXPECT_EQ(childTitles(only), (std::vector<std::string>{"z-a.jpg", "y-b.jpg"}));
        else
            EXPECT_EQ(childTitles(only), (std::vector<std::string>{"z-a.jpg", "y-b.jpg", "x-c.jpg"}));
    }
}

// No fingerprint matches, but the library picture's key now maps to two URLs: the copied
// derivative and the original. The only group is titled by that key and lists the URLs in the
// table's order.
TEST(SimilarGrouping, SharedKeyFallbackWhenNothingIsSimilar) {
    PictureSet pictures;
    pictures.addFillers(3);
    auto node = pictures.add("library-picture", pictures.randomFingerprint(), pictures.randomGray(), 200);
    const auto derivative = pictures.root() / "derivative.jpg";
    testsupport::TempDir unused;
    std::filesystem::copy_file(pictures.path("library-picture"), derivative);
    pictures.table[node->name] = {platform::foundation::URL::fileURL(derivative.string(), false), node->url};
    const auto grouped = group(3715, pictures, 3);
    ASSERT_EQ(grouped.all->childrens.size(), 1u);
    EXPECT_EQ(grouped.all->childrens.front()->title, node->name);
    EXPECT_EQ(childTitles(grouped.all->childrens.front()),
              (std::vector<std::string>{"derivative.jpg", "library-picture.jpg"}));
}

// The two pictures share a fingerprint, so a run that went through would form a group; an empty
// category shows that the stop took effect first.
TEST(SimilarGrouping, StoppedRunEndsOnceWithZeroAndSupersededRunStaysSilent) {
    PictureSet pictures;
    auto fingerprint = pictures.randomFingerprint();
    pictures.add("same-a", fingerprint, pictures.randomGray());
    pictures.add("same-b", fingerprint, pictures.randomGray());
    auto queue = serialQueue();

    auto feature = makeFeature(3716);
    auto run = SimilarScanRun::start(feature);
    ASSERT_TRUE(run);
    // The scan is stopped before NewLSHSearch is called, so the search finds its run already
    // stopped.
    SuperScanService::stopScan(*feature);
    auto all = makeAllCategory(feature);
    Completion stopped;
    SimilarScanService::NewLSHSearch(queue, run, all, pictures.nodes, pictures.table, 6, 3, 3, {},
                                     stopped.callback(), nullptr);
    EXPECT_TRUE(stopped.wait());
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped.total, 0);
    EXPECT_TRUE(all->childrens.empty());
    EXPECT_EQ(SuperScanService::scanStatus(3716),
              static_cast<std::int64_t>(SuperScanService::ScanState::end));

    // A run superseded by a new start: no done, and the new run's state is left alone.
    auto old = SimilarScanRun::start(feature);
    ASSERT_TRUE(old);
    // The state is put back to end between the two starts, so fresh starts from the same state
    // that old did.
    SuperScanService::setScanStatus(3716, SuperScanService::ScanState::end);
    auto fresh = SimilarScanRun::start(feature);
    ASSERT_TRUE(fresh);
    Completion superseded;
    SimilarScanService::NewLSHSearch(queue, old, makeAllCategory(feature), pictures.nodes, pictures.table, 6,
                                     3, 3, {}, superseded.callback(), nullptr);
    // A superseded run is dropped before any job is submitted.
    EXPECT_FALSE(superseded.wait(std::chrono::milliseconds(200)));
    EXPECT_EQ(SuperScanService::scanStatus(3716),
              static_cast<std::int64_t>(SuperScanService::ScanState::start));

    // stopSimilar on the running one: state end, done with 0, once.
    Completion direct;
    SimilarScanService::stopSimilar(fresh, direct.callback());
    // The second call finds the run already stopped and does not call back.
    SimilarScanService::stopSimilar(fresh, direct.callback());
    EXPECT_EQ(direct.count(), 1);
    EXPECT_EQ(direct.total, 0);
    EXPECT_EQ(SuperScanService::scanStatus(3716),
              static_cast<std::int64_t>(SuperScanService::ScanState::end));
}

// There is no completion wait here. With no records, the callback has already run with 0 by the
// time NewLSHSearch returns, and the ticker has been advanced to step 1.
TEST(SimilarGrouping, EmptyResultSetEndsBeforeReturning) {
    PictureSet pictures;
    auto feature = makeFeature(3717);
    auto run = SimilarScanRun::start(feature);
    Completion completion;
    auto ticker = std::make_shared<kelvra::PercentService>([](float) {}, 1);
    SimilarScanService::NewLSHSearch(serialQueue(), run, makeAllCategory(feature), {}, pictures.table, 6, 3,
                                     3, {}, completion.callback(), ticker);
    EXPECT_EQ(completion.count(), 1);
    EXPECT_EQ(completion.total, 0);
    EXPECT_EQ(ticker->currentStep(), 1);
}

// Each path was put twice but comes back once, in first-put order, and a second query for the same
// fingerprint returns nothing. calculateHamming gives (1, 0, 0) for one differing bit, and all
// zeros for an empty and a non-empty fingerprint.
TEST(SimilarGrouping, OldTreeKeepsRealCopiesAndCountsNodes) {
    kelvra::OldBKTreeService tree;
    const std::vector<int> f{1, 0, 1, 1};
    tree.put(f, "/x/a/b.jpg");
    tree.put(f, "/a/b.jpg");
    tree.put(f, "/a/b.jpg");
    tree.put(f, "/x/a/b.jpg");
    EXPECT_EQ(tree.query(f, "", 1), (std::vector<std::string>{"/x/a/b.jpg", "/a/b.jpg"}));
    EXPECT_TRUE(tree.query(f, "", 1).empty());
    EXPECT_EQ(kelvra::OldBKTreeService::calculateHamming({1, 0, 1}, {1, 1, 1}), std::make_tuple(1, 0, 0));
    EXPECT_EQ(kelvra::OldBKTreeService::calculateHamming({}, {1}), std::make_tuple(0, 0, 0));

    // A tree rooted at /r takes four more paths, in two pairs with equal fingerprints. count is
    // read after nodeCount has walked from the root, and the test expects 6.
    auto counted = kelvra::OldBKTreeService::mkBKTree({{"/r", {0, 0, 0, 0}}});
    counted->put({1, 0, 0, 0}, "/one");
    counted->put({1, 0, 0, 0}, "/one-again");
    counted->put({1, 1, 0, 0}, "/two");
    counted->put({1, 1, 0, 0}, "/two-again");
    counted->nodeCount(*counted->root);
    EXPECT_EQ(counted->count, 6);
}
