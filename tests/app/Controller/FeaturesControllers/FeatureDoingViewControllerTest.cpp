/*
 * Checks how tick writes spread through a category's file tree, and how the feature's container
 * slides between pages. The Tree helper builds one category with files keyed by path, so each case
 * states only the states it sets before and the entries it expects to change. The QVCategoryModel
 * cases call the model directly. The FeatureDoingViewController cases go through its handlers,
 * whose writes complete asynchronously, so each of them pumps the main dispatch queue until its
 * callback has run. The last test drives FeaturesTabViewController in a real window under the Qt
 * event loop.
 */
#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Controller/FeaturesControllers/FeaturesTabViewController.h"

#include "Model/DetailInfoModel.h"
#include "Model/QVCategoryModel.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QVBoxLayout>

#include <map>
#include <unordered_set>

using kelvra::FileInformation;
using kelvra::FileInformationPtr;
using namespace std::chrono_literals;

namespace {

// A category "cat" whose files are named by path ("a", "a/x", ...); sizes are 10 unless given.
struct Tree {
    kelvra::CategoryInformationPtr category;
    std::map<std::string, FileInformationPtr> files;

    // Entries must list each parent before its children: the parent is looked up in files by the
    // text before the last slash, and files.at throws if it is not there yet. For "a/x/deep" the
    // parent is "a/x"; a path with no slash hangs directly under the category.
    explicit Tree(const std::vector<std::pair<std::string, std::int64_t>>& entries,
                  std::int64_t categorySize = 100) {
        // The category size is the only thing the removed-category check relies on: 0 there, and
        // the default 100 everywhere else.
        category = std::make_shared<kelvra::CategoryInformation>(
            0, 0, "cat", "", categorySize, "", 1, std::vector<platform::foundation::URL>{},
            std::vector<FileInformationPtr>{}, nullptr, std::any(), 0, false);
        for (const auto& [path, size] : entries) {
            const auto slash = path.rfind('/');
            const FileInformationPtr parent =
                slash == std::string::npos ? nullptr : files.at(path.substr(0, slash));
            auto file = std::make_shared<FileInformation>(
                0, 0, 0, path, "", size, kelvra::Date{},
                *platform::foundation::URL::parse("file:///t/" + path), "", true, false, std::any(),
                std::vector<FileInformationPtr>{}, category, 0, 0, parent);
            (parent ? parent->childrens : category->childrens).push_back(file);
            // Keyed by full path, so operator[], set and states all name files the way the entries
            // did.
            files[path] = file;
        }
    }
    FileInformationPtr operator[](const std::string& path) const { return files.at(path); }
    // The key "." stands for the category itself; any other key must be an existing path, or at
    // throws. Entries left out keep the state they were built with, which every expectation here
    // treats as 0.
    void set(const std::map<std::string, std::int64_t>& states) {
        for (const auto& [path, state] : states)
            (path == "." ? category->state : files.at(path)->state) = state;
    }
    // Returns the category under "." plus every file by path, so one map comparison covers the
    // whole tree and any stray write shows up.
    std::map<std::string, std::int64_t> states() const {
        std::map<std::string, std::int64_t> result{{".", category->state}};
        for (const auto& [path, file] : files) result[path] = file->state;
        return result;
    }
};

// Each rule has a witness here: a/y and b have size 0, a/x/deep sits three levels down, and c has
// no children.
const std::vector<std::pair<std::string, std::int64_t>> kShape{
    {"a", 10}, {"a/x", 10}, {"a/x/deep", 10}, {"a/y", 0}, {"b", 0}, {"b/z", 10}, {"c", 10}};

// Records each value passed to checkWritesPendingChanged, so a test can count how often the
// pending flag flipped.
class CountingDoing : public FeatureDoingViewController {
public:
    std::vector<bool> pendingChanges;

protected:
    void checkWritesPendingChanged(bool pending) override { pendingChanges.push_back(pending); }
};

}  // namespace

TEST(QVCategoryModel, CheckWritesReachTheFilesTheirRulesName) {
    struct Case {
        std::string name;
        std::function<void(QVCategoryModel&)> write;
        std::map<std::string, std::int64_t> before;
        std::map<std::string, std::int64_t> after;
    };
    // In the tick case a/x/deep stays 0 as a third level, a/y and b stay 0 for their size, b/z
    // stays 0 under its size-0 parent, and c keeps its -1. Unticking by value 0 instead resets
    // every file, whatever its depth, size or mixed state. The privacy write sets a, b and
    // everything beneath them to 1 but leaves c, which has no children.
    const std::vector<Case> cases{
        {"tick: two levels, eligible only, mixed file kept",
         [](QVCategoryModel& n) { n.changeCheckState(true); },
         {{".", -1}, {"c", -1}},
         {{".", 1}, {"a", 1}, {"a/x", 1}, {"a/x/deep", 0}, {"a/y", 0}, {"b", 0}, {"b/z", 0}, {"c", -1}}},
        {"untick by value: every depth, size 0 too",
         [](QVCategoryModel& n) { n.changeCheckState(0); },
         {{".", 1}, {"a", 1}, {"a/x", 1}, {"a/x/deep", 1}, {"a/y", 1}, {"b", 1}, {"b/z", 1}, {"c", -1}},
         {{".", 0}, {"a", 0}, {"a/x", 0}, {"a/x/deep", 0}, {"a/y", 0}, {"b", 0}, {"b/z", 0}, {"c", 0}}},
        {"privacy: only the trees of entries with children",
         [](QVCategoryModel& n) { n.changePrivacyCheckState(1); },
         {},
         {{".", 1}, {"a", 1}, {"a/x", 1}, {"a/x/deep", 1}, {"a/y", 1}, {"b", 1}, {"b/z", 1}, {"c", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, so no case sees another's writes.
        Tree tree(kShape);
        tree.set(c.before);
        QVCategoryModel node(tree.category);
        c.write(node);
        EXPECT_EQ(tree.states(), c.after);
    }

    // A removed (empty) category is left as it is by a tick.
    Tree empty(kShape, 0);
    // Built on the size-0 category, which is what makes the node count as removed.
    QVCategoryModel removed(empty.category);
    EXPECT_TRUE(removed.isRemoved());
    removed.changeCheckState(true);
    EXPECT_EQ(empty.category->state, 0);

    // Identity is the category's stored hash, whenever the node was built.
    Tree first(kShape), second(kShape);
    // Both categories get the same hash string while their files stay separate objects; the ids
    // are then made to differ, so equality can only come from the hash.
    second.category->hashValueString = first.category->hashValueString;
    auto a = std::make_shared<QVCategoryModel>(first.category);
    auto b = std::make_shared<QVCategoryModel>(second.category);
    b->id += 100;
    EXPECT_TRUE(*a == *b);
    // The set uses the pointer hash and pointer equality, so two pointers to nodes with the same
    // hash collapse into one element.
    std::unordered_set<QVCategoryModelPtr, QVCategoryModel::PtrHash, QVCategoryModel::PtrEqual> set{a, b};
    EXPECT_EQ(set.size(), 1u);

    // The file-and-flag record ticks the file and its eligible direct children only.
    Tree detail(kShape);
    // Built on file a rather than on the category: a and its direct child a/x go to 1, a/y stays 0
    // for its size, and a/x/deep and the category are left untouched.
    DetailInfoModel model(detail["a"]);
    model.changeCheckState(true);
    EXPECT_EQ(
        detail.states(),
        (std::map<std::string, std::int64_t>{
            {".", 0}, {"a", 1}, {"a/x", 1}, {"a/x/deep", 0}, {"a/y", 0}, {"b", 0}, {"b/z", 0}, {"c", 0}}));
    EXPECT_FALSE(model.status);
}

class FeatureDoingTest : public ::testing::Test {
protected:
    // Runs the main dispatch queue until done returns true, giving up after three seconds. Callers
    // assert the result, so a callback that never runs fails the test instead of hanging it.
    static bool pumpUntil(const std::function<bool()>& done) {
        return platform::dispatch::runMainUntil(done, 3s);
    }
};

TEST_F(FeatureDoingTest, FileClickWritesDescendantsAndRollsUpFromDirectChildren) {
    struct Case {
        std::string name;
        std::map<std::string, std::int64_t> before;
        std::string clicked;
        std::int64_t newState;
        std::map<std::string, std::int64_t> expectedChanges;
        std::string top;
    };
    // Parent p with three children; p sits under g.
    const std::vector<std::pair<std::string, std::int64_t>> shape{
        {"g", 10},     {"g/p", 10},       {"g/p/1", 10}, {"g/p/2", 10},
        {"g/p/3", 10}, {"g/p/3/leaf", 0}, {"g/q", 10},   {"t", 10}};
    // A parent's state comes from its direct children only: p becomes 1 when 1, 2 and 3 are all 1,
    // -1 when they differ or one is -1, and 0 when all are 0. In the first case the size-0 leaf
    // under g/p/3 is still set to 1, and g turns -1 because g/q stays 0.
    const std::vector<Case> cases{
        {"third of three checked",
         {{"g/p/1", 1}, {"g/p/2", 1}},
         "g/p/3",
         1,
         {{"g/p/3", 1}, {"g/p/3/leaf", 1}, {"g/p", 1}, {"g", -1}},
         "g"},
        {"one unchecked again",
         {{"g/p/1", 1}, {"g/p/2", 1}, {"g/p/3", 1}, {"g/p", 1}},
         "g/p/3",
         0,
         {{"g/p/3", 0}, {"g/p", -1}, {"g", -1}},
         "g"},
        {"last checked one unchecked",
         {{"g/p/1", 1}, {"g/p", -1}},
         "g/p/1",
         0,
         {{"g/p/1", 0}, {"g/p", 0}, {"g", 0}},
         "g"},
        {"a mixed sibling keeps the parent mixed",
         {{"g/p/1", -1}},
         "g/p/2",
         1,
         {{"g/p/2", 1}, {"g/p", -1}, {"g", -1}},
         "g"},
        {"top-level file", {}, "t", 1, {{"t", 1}}, "t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree(shape);
        tree.set(c.before);
        auto expected = tree.states();
        // Expected states start from the whole tree after the before states, with only the listed
        // entries changed, so every other file must be left exactly as it was.
        for (const auto& [path, state] : c.expectedChanges) expected[path] = state;

        FeatureDoingViewController screen;
        FileInformationPtr changed, top;
        int calls = 0;
        // The callback gets the clicked file and its top-level ancestor; for t, which hangs
        // directly under the category, both are t itself.
        screen.detailCheckHandler(tree[c.clicked], c.newState,
                                  [&](const FileInformationPtr& file, const FileInformationPtr& outer) {
                                      EXPECT_TRUE(platform::dispatch::isMainThread());
                                      changed = file;
                                      top = outer;
                                      ++calls;
                                  });
        // Exactly one callback per click is awaited through the main queue before any state is
        // compared.
        ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
        EXPECT_EQ(changed, tree[c.clicked]);
        EXPECT_EQ(top, tree[c.top]);
        EXPECT_EQ(tree.states(), expected);
    }
}

TEST_F(FeatureDoingTest, CategoryClickWritesEveryDepthThenCallsBackOnMain) {
    Tree tree(kShape);
    tree.set({{".", -1}, {"a", 1}, {"c", -1}});
    FeatureDoingViewController screen;
    bool done = false;
    // A category click at 1 sets every file at every depth to 1, including the size-0 files and
    // the mixed c, and sets the category too.
    screen.categoryCheckHandler(std::make_shared<QVCategoryModel>(tree.category), 1, [&] {
        EXPECT_TRUE(platform::dispatch::isMainThread());
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    for (const auto& [path, state] : tree.states()) {
        EXPECT_EQ(state, 1) << path;
    }

    std::vector<std::string> order;
    // Visits depth first, each file before its children, in the order the files were added.
    screen.recursiveChildren(tree.category->childrens,
                             [&](const FileInformationPtr& file) { order.push_back(file->title); });
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a/x", "a/x/deep", "a/y", "b", "b/z", "c"}));
}

TEST_F(FeatureDoingTest, QuickClicksUnderOneParentEndConsistentAndThePendingHookFlipsOnce) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::pair<std::string, std::int64_t>> shape{{"p", 10}};
        // Fifty children of p, all eligible with size 10.
        for (int i = 0; i < 50; ++i) shape.push_back({"p/" + std::to_string(i), 10});
        Tree tree(shape);
        CountingDoing screen;
        int handled = 0;
        // Tick every child in quick succession, then untick the first one.
        for (int i = 0; i < 50; ++i) {
            screen.detailCheckHandler(tree["p/" + std::to_string(i)], 1, [&](auto&, auto&) { ++handled; });
        }
        screen.detailCheckHandler(tree["p/0"], 0, [&](auto&, auto&) { ++handled; });
        // Read right after the 51 calls and before any pumping: at this point every write still
        // counts as pending.
        EXPECT_EQ(screen.pendingCheckWrites(), 51);
        ASSERT_TRUE(pumpUntil([&] { return handled == 51; }));
        // p ends at -1, the state the last write leaves with 49 children ticked and p/0 unticked.
        EXPECT_EQ(tree["p"]->state, -1);
        // The hook reports true once when writes become pending and false once when the last one
        // ends, not once per click. The twenty rounds repeat this to catch an ordering that only
        // sometimes goes wrong.
        EXPECT_EQ(screen.pendingChanges, (std::vector<bool>{true, false}));
    }
}

TEST_F(FeatureDoingTest, HandlersOfAGoneScreenAreDroppedAndLeavingClearsTheCleanFlag) {
    Tree tree(kShape);
    int calls = 0;
    {
        FeatureDoingViewController screen;
        // The screen is destroyed before the main queue runs, so its callback must never run.
        screen.detailCheckHandler(tree["a"], 1, [&](auto&, auto&) { ++calls; });
    }
    // Runs the main queue for 100 ms with no stop condition, giving any leftover callback its
    // chance to run.
    platform::dispatch::runMainUntil([] { return false; }, 100ms);
    EXPECT_EQ(calls, 0);
    // Even with the screen gone, the tick at a still reaches a/x/deep, three levels down.
    EXPECT_EQ(tree["a/x/deep"]->state, 1) << "the write itself still happens";

    FeatureDoingViewController screen;
    screen.view()->show();
    // Set while the view is shown, so the hide that follows is what resets it.
    screen.isCleaning = true;
    screen.view()->hide();
    EXPECT_FALSE(screen.isCleaning);
}

TEST_F(FeatureDoingTest, TheContainerSlidesAndCompletesWithTheIndexSet) {
    FeaturesTabViewController container;
    // A 10 ms slide keeps the wait below short.
    container.setTransitionDuration(10);
    for (int i = 0; i < 3; ++i) container.addChildViewController(new kit::ViewController());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(container.view());
    window.resize(300, 200);
    window.show();
    // Starts on the third page so that the move to page 1 goes backward.
    container.setSelectedTabViewItemIndex(2);
    QApplication::processEvents();

    std::vector<int> completed;
    int indexAtCompletion = -1;
    // The completion receives the target index, and by the time it runs selectedTabViewItemIndex
    // already reports that index.
    container.transitionView(2, 1, [&](int to) {
        completed.push_back(to);
        indexAtCompletion = container.selectedTabViewItemIndex();
    });
    EXPECT_EQ(container.lastDirection(), kit::SlideDirection::Backward);
    // The slide needs both the Qt event loop and the main dispatch queue, so both are pumped until
    // the completion runs or three seconds pass.
    for (QDeadlineTimer deadline(3000); completed.empty() && !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        platform::dispatch::drainMainQueue();
    }
    EXPECT_EQ(completed, std::vector<int>{1});
    EXPECT_EQ(indexAtCompletion, 1);

    // A page no longer in a hierarchy does not move.
    container.childViewControllers()[1]->view()->setParent(nullptr);
    bool called = false;
    container.transitionView(1, 0, [&](int) { called = true; });
    QApplication::processEvents();
    EXPECT_FALSE(called);
}
