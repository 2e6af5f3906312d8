/*
 * Tests the kit controller layer: ViewController lifecycle hooks, TabViewController's sliding
 * transitions, Builder's registered factories, and WindowController's content and sheet
 * presentation. RecordingController appends name-prefixed hook events to a shared log, so tests
 * can compare the exact call order. Some hooks and completions are queued on the event loop, so
 * tests call turn to let them run before checking.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "kit/Builder.h"
#include "kit/TabViewController.h"
#include "kit/ViewController.h"
#include "kit/WindowController.h"

namespace {

using Log = std::vector<std::string>;

// Holds a reference to the log, so the log must outlive the controller.
class RecordingController : public kit::ViewController {
public:
    RecordingController(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { log_.push_back(name_ + ".didLoad"); }
    void viewWillAppear() override { log_.push_back(name_ + ".willAppear"); }
    void viewDidAppear() override { log_.push_back(name_ + ".didAppear"); }
    void viewWillDisappear() override { log_.push_back(name_ + ".willDisappear"); }
    void viewDidDisappear() override { log_.push_back(name_ + ".didDisappear"); }
    void awakeFromNib() override { log_.push_back(name_ + ".awake"); }

private:
    std::string name_;
    Log& log_;
};

// Lets queued appearance and completion calls run.
void turn() {
    // Three passes over the event queue, so calls queued by queued calls also run.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

struct Tabs {
    Log log;
    kit::TabViewController tabs;
    // Adds three children, shortens the slide to 10 ms and shows the view. It then clears the log,
    // so tests start with an empty log and tab 0 selected.
    Tabs() {
        for (const char* name : {"home", "doing", "done"}) {
            // The tab controller takes these raw pointers and nothing here deletes them.
            tabs.addChildViewController(new RecordingController(name, log));
        }
        tabs.setTransitionDuration(10);
        tabs.view()->resize(300, 200);
        tabs.view()->show();
        turn();
        log.clear();
    }
};

}  // namespace

TEST(ViewController, LifecycleHooksFollowShowAndHideInOrder) {
    Log log;
    RecordingController controller("c", log);
    EXPECT_FALSE(controller.isViewLoaded());
    QWidget* view = controller.view();
    // view loads on first call; a second call returns the same widget without running didLoad
    // again.
    EXPECT_EQ(controller.view(), view);  // loaded once
    view->show();
    // willAppear runs during show, while didAppear waits for the event loop to turn.
    EXPECT_EQ(log, (Log{"c.didLoad", "c.willAppear"}));
    turn();
    view->hide();
    view->show();
    view->hide();  // hidden before the next turn: no didAppear for that showing
    turn();
    EXPECT_EQ(log, (Log{"c.didLoad", "c.willAppear", "c.didAppear", "c.willDisappear", "c.didDisappear",
                        "c.willAppear", "c.willDisappear", "c.didDisappear"}));
}

TEST(TabViewController, TransitionsSlideThenSelectOneTurnLater) {
    struct Case {
        int from, to;
        kit::SlideDirection direction;
    };
    // Moving to a higher index slides Forward and to a lower one Backward; a same-index transition
    // still runs and counts as Forward.
    for (const auto& c : std::vector<Case>{{0, 1, kit::SlideDirection::Forward},
                                           {2, 1, kit::SlideDirection::Backward},
                                           {1, 1, kit::SlideDirection::Forward}}) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        Tabs t;
        t.tabs.setSelectedTabViewItemIndex(c.from);
        std::vector<int> completions;
        int selectedAtCompletion = -1;
        // Returns true when the slide starts; the completion gets the index now shown.
        ASSERT_TRUE(t.tabs.transition(c.from, c.to, [&](int shown) {
            completions.push_back(shown);
            selectedAtCompletion = t.tabs.selectedTabViewItemIndex();
        }));
        EXPECT_EQ(t.tabs.lastDirection(), c.direction);
        EXPECT_EQ(t.tabs.selectedTabViewItemIndex(), c.from);  // not before the slide ends
        ASSERT_TRUE(QTest::qWaitFor([&] { return !completions.empty(); }, 2000));
        EXPECT_EQ(completions, std::vector<int>{c.to});
        // The selection changes before the completion runs, so the callback already sees the new
        // index.
        EXPECT_EQ(selectedAtCompletion, c.to);
        const auto* toView = t.tabs.childViewControllers()[c.to]->view();
        EXPECT_TRUE(toView->isVisible());
        // The shown view must fill the tab view exactly.
        EXPECT_EQ(toView->geometry(), t.tabs.view()->rect());
        if (c.from != c.to) {
            EXPECT_FALSE(t.tabs.childViewControllers()[c.from]->view()->isVisible());
        }
        // An extra turn must not call the completion a second time.
        turn();
        EXPECT_EQ(completions.size(), 1u);
    }
}

TEST(TabViewController, TransitionsThatCannotRunDoNothing) {
    Tabs t;
    bool called = false;
    const auto complete = [&](int) { called = true; };
    // A transition must start from the selected tab, which is 0 here.
    EXPECT_FALSE(t.tabs.transition(1, 2, complete));  // page 1 is not the one on show
    EXPECT_FALSE(t.tabs.transition(0, 3, complete));  // no such child
    EXPECT_FALSE(t.tabs.transition(-1, 0, complete));
    // Once the from-view is detached from its parent, the transition refuses to run.
    t.tabs.childViewControllers()[0]->view()->setParent(nullptr);  // left the hierarchy
    EXPECT_FALSE(t.tabs.transition(0, 1, complete));
    QTest::qWait(30);
    EXPECT_FALSE(called);
    EXPECT_EQ(t.tabs.selectedTabViewItemIndex(), 0);
    // The detached view has no parent left to delete it, so it is deleted here.
    delete t.tabs.childViewControllers()[0]->view();
}

TEST(TabViewController, UpdateCurrentChildrenViewRerunsWillAppearOfTheSelectedChild) {
    Tabs t;
    t.tabs.setSelectedTabViewItemIndex(1);
    turn();
    t.log.clear();
    // Only the selected child's willAppear reruns, with no didAppear and no other child's hooks.
    t.tabs.updateCurrentChildrenView();
    EXPECT_EQ(t.log, Log{"doing.willAppear"});
}

TEST(Builder, BuildsConnectsOutletsAndAwakesDescendantsFirst) {
    // Awakable supplies the awakeFromNib hook that Builder calls after building the tree.
    struct AwakeLabel : QLabel, kit::Awakable {
        Log* log;
        explicit AwakeLabel(Log* l, QWidget* parent) : QLabel(parent), log(l) {}
        void awakeFromNib() override { log->push_back(objectName().toStdString()); }
    };
    Log log;
    kit::Builder::shared().registerView("Cell", [&log] {
        auto* root = new AwakeLabel(&log, nullptr);
        root->setObjectName("root");
        auto* title = new AwakeLabel(&log, root);
        title->setObjectName("title");
        return root;
    });
    std::unique_ptr<QWidget> cell(kit::Builder::shared().instantiateView("Cell"));
    ASSERT_NE(cell, nullptr);
    // Children awake before their parent: title first, then root.
    EXPECT_EQ(log, (Log{"title", "root"}));
    EXPECT_NE(kit::findOutlet<QLabel>(cell.get(), "title"), nullptr);
    EXPECT_EQ(kit::findOutlet<QLabel>(cell.get(), "missing"), nullptr);
    // An unknown name gives null.
    EXPECT_EQ(kit::Builder::shared().instantiateView("Unknown"), nullptr);

    kit::Builder::shared().registerController("Screen", [&log] {
        auto* controller = new RecordingController("screen", log);
        // Setting the nib name makes the controller's view come from the registered Cell factory.
        controller->setNibName("Cell");
        return controller;
    });
    log.clear();
    std::unique_ptr<kit::ViewController> screen(kit::Builder::shared().instantiateController("Screen"));
    // Only the controller awakes here; its view has not been requested yet, so Cell's labels have
    // not been built.
    EXPECT_EQ(log, Log{"screen.awake"});
    EXPECT_EQ(screen->view()->objectName(), "root");  // its view comes from the builder
    kit::Builder::shared().unregister("Cell");
    // Unregistering leaves the shared builder with no factories that capture this test's log.
    kit::Builder::shared().unregister("Screen");
}

TEST(WindowController, ContentFillsTheWindowAndSheetsComeAndGo) {
    Log log;
    kit::WindowController windowController;
    auto* content = new RecordingController("content", log);
    windowController.setContentViewController(content);
    // Setting the content makes the window controller its QObject parent.
    EXPECT_EQ(content->parent(), &windowController);
    windowController.showWindow();
    turn();
    EXPECT_EQ(content->view()->window(), windowController.window());
    EXPECT_TRUE(content->isAppeared());

    RecordingController sheet("sheet", log);
    content->presentAsSheet(&sheet);
    turn();
    ASSERT_EQ(content->presentedViewControllers().size(), 1u);
    EXPECT_EQ(sheet.presentingViewController(), content);
    auto* dialog = qobject_cast<QDialog*>(sheet.view()->window());
    ASSERT_NE(dialog, nullptr);
    // A sheet is shown in a window-modal QDialog.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet.isAppeared());

    sheet.dismiss();
    turn();
    EXPECT_TRUE(content->presentedViewControllers().empty());
    EXPECT_EQ(sheet.presentingViewController(), nullptr);
    EXPECT_FALSE(sheet.isAppeared());
    // After dismiss the view is taken out of the dialog but not deleted.
    EXPECT_EQ(sheet.view()->parentWidget(), nullptr);  // the view stays with its controller

    // Closing the sheet window by itself ends the presentation too.
    content->presentAsModalWindow(&sheet);
    turn();
    // Closing the window directly, without dismiss, must also end the presentation.
    sheet.view()->window()->close();
    turn();
    EXPECT_TRUE(content->presentedViewControllers().empty());
}
