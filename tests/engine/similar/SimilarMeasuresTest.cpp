/*
 * Tests the measures behind similar-picture matching on hand-made vectors: gray-sample and
 * fingerprint distances, block means, hex hash strings and record equality. It also covers the BK
 * tree's filing and searches, and how bkSearch splits records into Similar and Duplicate
 * categories.
 */
#include <gtest/gtest.h>

#include "SimilarGroupingFixture.h"
#include "engine/similar/BKTreeService.h"
#include "engine/similar/SimilarNode.h"

using kelvra::BKTreeService;
using kelvra::SimilarNode;
using platform::foundation::URL;
using namespace similartest;

TEST(SimilarMeasures, DistancesMeansAndHashes) {
    struct Case {
        int thresold;
        int expected;
    };
    // The sample differences are 0, 11 and 15, and a sample counts only when it differs by more
    // than the threshold. At 10 both count, at 11 one counts and at 15 none do; the equal sample
    // never counts, even at -3.
    for (const auto& c : std::vector<Case>{{0, 2}, {10, 2}, {11, 1}, {15, 0}, {-3, 2}})
        EXPECT_EQ(BKTreeService::calculateGrayHamming({10, 20, 30}, {10, 31, 45}, c.thresold), c.expected)
            << c.thresold;
    EXPECT_EQ(SimilarNode::calculateHamming({0, 1, 1}, {1, 1, 0}), 2);
    EXPECT_EQ(SimilarNode::calculateHamming({0, 1, 1}, {0, 1, 1}), 0);
    EXPECT_EQ(BKTreeService::calculateMean({1, 2}, {4, 4, 5}), std::make_tuple(3, 1, 4));
    std::vector<int> left(16, 0), right(16, 0);
    for (int row = 0; row < 4; ++row) {
        left[row * 4] = 8;
        left[row * 4 + 1] = 8;
        left[row * 4 + 2] = 100;  // outside the block
        right[row * 4] = 2;
    }
    // In the leftmost 2 columns of each 4-wide grid, left holds eight 8s, for a mean of 8, and
    // right holds four 2s and four 0s, for a mean of 1. The tuple gives their difference, 7, and
    // then the two means.
    EXPECT_EQ(BKTreeService::calculateLeft(left, right, 4, 2), std::make_tuple(7, 8, 1));
    // Each four bits make one hex digit: 36 zeros give nine digits and 1011 0000 gives b0. The
    // seven-bit case shows that a short last group is dropped.
    EXPECT_EQ(BKTreeService::getHashString(std::vector<int>(36, 0)), "000000000");
    EXPECT_EQ(BKTreeService::getHashString({1, 0, 1, 1, 0, 0, 0, 0}), "b0");
    EXPECT_EQ(BKTreeService::getHashString({1, 1, 1, 1, 0, 0, 0}), "f");
}

TEST(SimilarMeasures, RecordsCompareByGraySamplesUrlAndName) {
    const URL url = URL::fileURL("/p/a.jpg", false);
    auto a = std::make_shared<SimilarNode>(url, "/p/a", std::vector<int>{0, 1}, std::vector<int>{5, 6},
                                           std::vector<int>{});
    auto b = std::make_shared<SimilarNode>(url, "/p/a", std::vector<int>{0, 1}, std::vector<int>{5, 6},
                                           std::vector<int>{9});
    b->similarHadChoose = true;
    b->cutArray = {{0}};
    // The two records are equal even though b has a third vector, similarHadChoose and a cutArray,
    // so equality and hash ignore these. c differs only in one gray sample and is unequal.
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->hash(), b->hash());
    auto c = std::make_shared<SimilarNode>(url, "/p/a", std::vector<int>{0, 1}, std::vector<int>{5, 7},
                                           std::vector<int>{});
    EXPECT_FALSE(*a == *c);
}

TEST(SimilarMeasures, TreeFilesByDistanceAndSearchesTheWindow) {
    auto node = [](std::vector<int> bits, const std::string& name) {
        return std::make_shared<SimilarNode>(URL::fileURL("/p/" + name, false), name, std::move(bits),
                                             std::vector<int>{}, std::vector<int>{});
    };
    BKTreeService tree;
    auto root = node({0, 0, 0, 0, 0, 0}, "root");
    // In this test, put returns true only for the copy with the root's bits.
    EXPECT_FALSE(tree.put(root));
    EXPECT_TRUE(tree.put(node({0, 0, 0, 0, 0, 0}, "same")));
    auto three = node({1, 1, 1, 0, 0, 0}, "three");
    EXPECT_FALSE(tree.put(three));
    auto underThree = node({1, 0, 0, 1, 0, 0}, "two-from-three");  // 2 from the root, so key 2 of the root
    EXPECT_FALSE(tree.put(underThree));
    auto deep = node({1, 1, 0, 0, 0, 1}, "deep");  // 3 from the root, 2 from "three"
    EXPECT_FALSE(tree.put(deep));
    // The root has one record in childrens, while three sits at key 3 of childrenDict and deep
    // sits at key 2 below it, which is its distance from three.
    EXPECT_EQ(root->childrens.size(), 1u);
    ASSERT_TRUE(root->childrenDict.count(3));
    EXPECT_EQ(root->childrenDict[3]->childrenDict[2], deep);

    std::vector<kelvra::SimilarNodePtr> found;
    root->searchSimilar(*node({0, 0, 0, 0, 0, 0}, "q"), 2, found);
    EXPECT_EQ(found.size(), 3u);  // root, its copy, the one at 2
    found.clear();
    // The same query run again finds nothing, because records already returned are not returned by
    // a second search.
    root->searchSimilar(*node({0, 0, 0, 0, 0, 0}, "q"), 2, found);
    EXPECT_TRUE(found.empty());
    // Only three, the exact fingerprint match, comes back.
    root->searchDuplicate(*node({1, 1, 1, 0, 0, 0}, "q"), found);
    EXPECT_EQ(found, (std::vector<kelvra::SimilarNodePtr>{three}));
}

// IMG_0001 and IMG_0002 share their bits and samples, and other has all bits set. The expected
// Similar group holds the first two, 10 + 20 = 30 bytes, and All's size of 60 counts all three.
TEST(SimilarMeasures, BkSearchFilesSimilarAndDuplicateGroups) {
    PictureSet pictures;
    auto gray = pictures.randomGray();
    std::vector<int> bits(36, 0);
    pictures.add("IMG_0001", bits, gray, 10);
    pictures.add("IMG_0002", bits, gray, 20);
    pictures.add("other", std::vector<int>(36, 1), gray, 30);
    auto all = makeAllCategory(makeFeature(3720));
    all->childrenCateogry = std::vector<kelvra::CategoryInformationPtr>{};
    kelvra::SimilarScanService::bkSearch(pictures.nodes, all);
    ASSERT_EQ(all->childrenCateogry->size(), 2u);
    const auto& similar = (*all->childrenCateogry)[0];
    const auto& duplicate = (*all->childrenCateogry)[1];
    EXPECT_EQ(similar->title, "Similar");
    EXPECT_EQ(duplicate->title, "Duplicate");
    EXPECT_EQ(duplicate->finderID(), 1);
    ASSERT_EQ(similar->childrens.size(), 1u);
    ASSERT_EQ(duplicate->childrens.size(), 1u);
    EXPECT_EQ(similar->childrens.front()->childrens.size(), 2u);
    EXPECT_EQ(similar->size, 30);
    EXPECT_EQ(all->size, 60);
    EXPECT_EQ(all->childrens.size(), 4u);

    // With two null entries already present, the two categories for the empty input are appended
    // after them, at indices 2 and 3 with finderIDs 2 and 3.
    auto empty = makeAllCategory(makeFeature(3721));
    empty->childrenCateogry = std::vector<kelvra::CategoryInformationPtr>{nullptr, nullptr};
    kelvra::SimilarScanService::bkSearch({}, empty);
    ASSERT_EQ(empty->childrenCateogry->size(), 4u);
    EXPECT_EQ((*empty->childrenCateogry)[2]->finderID(), 2);
    EXPECT_EQ((*empty->childrenCateogry)[3]->finderID(), 3);
}
