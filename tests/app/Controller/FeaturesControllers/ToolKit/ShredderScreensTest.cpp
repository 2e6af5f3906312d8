/*
 * Drives the Shredder tool's three screens (home, list and done) inside the toolkit fixture's
 * window, with the shred engine replaced by a FakeShredder whose requests the tests count and
 * answer by hand. SetUp swaps the shared ShredScanService's shred call for the fake and empties
 * its shredData, and TearDown restores the saved call, so each test starts from an empty list.
 * openShredder must run first, because it opens the panel and caches the tab container and the
 * three screen controllers that every other helper uses. Picked files are written under the
 * fixture's temporary folder, the chooser and alerts are scripted, and analytics rows are read
 * back from the fixture's server as JSON.
 */
#include "../ToolkitFixture.h"
#include "LookForTests.h"
#include "../../../Service/ScanService/FakeShredder.h"

#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderDoingViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderDoneViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderHomeViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderViewController.h"
#include "Service/ScanService/ShredScanService.h"
#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "platform/foundation/KnownLocations.h"

#include <QFile>

#include <filesystem>
#include <fstream>

using platform::foundation::URL;
namespace fs = std::filesystem;

namespace {

class ShredderScreensTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // The setting is static and applies to every container, so a short value keeps each
        // pumpUntil wait on a tab change brief.
        ShredderViewController::transitionDurationMs = 20;
        // The shared service outlives the test, so the real call is kept here for TearDown to put
        // back.
        savedShredder_ = ShredScanService::shared().shred;
        ShredScanService::shared().shred = fake_->call();
        // Rows left over from an earlier test would break pick, which waits for the list size to
        // equal the number of picked paths.
        ShredScanService::shared().shredData.clear();
    }
    void TearDown() override {
        // Restored before the base TearDown so the fake is never left installed once this fixture
        // is gone.
        ShredScanService::shared().shred = savedShredder_;
        ShredScanService::shared().shredData.clear();
        ToolkitFixture::TearDown();
    }

    // The Shredder open in its overlay; its three screens.
    void openShredder() {
        showPage();
        ASSERT_TRUE(open(page_->shredderPanel));
        // The panel hosts a ShredderViewController whose tab controller holds the screens, and
        // every test reaches the screens through it.
        auto* container = qobject_cast<ShredderViewController*>(page_->shredderViewController());
        ASSERT_NE(container, nullptr);
        tabs_ = container->tabViewController;
        ASSERT_NE(tabs_, nullptr);
        // The tests rely on child order: index 0 is home, 1 is the list and 2 is done, matching
        // the selectedTabViewItemIndex values they wait for.
        home_ = qobject_cast<ShredderHomeViewController*>(tabs_->childViewControllers()[0]);
        doing_ = qobject_cast<ShredderDoingViewController*>(tabs_->childViewControllers()[1]);
        done_ = qobject_cast<ShredderDoneViewController*>(tabs_->childViewControllers()[2]);
        ASSERT_TRUE(home_ && doing_ && done_);
        // Zeroing the done screen's start delay keeps the later waits for its progress and detail
        // views short.
        done_->startDelayMs = 0;
    }
    // Writes `bytes` 'x' characters to temp/picked/name, creating the folder first, so sizes such
    // as 10, 500 and 3000 bytes give the size sort and the cleaned label known values.
    std::string file(const std::string& name, std::size_t bytes) {
        const fs::path path = temp_.path() / "picked" / name;
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(path) << std::string(bytes, 'x');
        return path.string();
    }
    // Picks `paths` on the Home screen and waits for the list.
    void pick(const QStringList& paths) {
        // Paths must be queued before the click, because the click is what asks the chooser.
        scriptedChooser().enqueue(paths);
        home_->startButton->click();
        // Waiting for tab 1 alone is not enough, because the list fills after the switch;
        // comparing the size assumes `paths` holds no duplicates.
        ASSERT_TRUE(pumpUntil([&] {
            return tabs_->selectedTabViewItemIndex() == 1 && doing_->shrederInfoDD &&
                   doing_->shrederInfoDD->data.size() == static_cast<size_t>(paths.size());
        }));
        pump();
    }
    // The static casts hold only because the fixture installs scripted implementations in chooser_
    // and alerts_.
    kit::ScriptedFileChooser& scriptedChooser() { return static_cast<kit::ScriptedFileChooser&>(*chooser_); }
    kit::ScriptedAlertPresenter& scriptedAlerts() { return static_cast<kit::ScriptedAlertPresenter&>(*alerts_); }
    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto& item : doing_->shrederInfoDD->data) result.push_back(item->title);
        return result;
    }
    ShrederTableCellView* cell(int row) {
        // qobject_cast yields null if the table returns some other view at that row.
        return qobject_cast<ShrederTableCellView*>(doing_->tableView->view(0, row, true));
    }
    // Row events with their first info text.
    std::vector<std::pair<std::string, std::string>> rows(size_t count) {
        // All requests are scanned, not just the first `count`, so a caller comparing the whole
        // vector also asserts that no extra event rows were sent.
        server_.waitForRequests(count);
        std::vector<std::pair<std::string, std::string>> result;
        for (const auto& request : server_.requests()) {
            // Parsing without exceptions turns a non-JSON body into a discarded value, which
            // is_object rejects, so such requests are skipped.
            const auto row = nlohmann::json::parse(request.body, nullptr, false);
            if (row.is_object() && row.contains("event")) {
                // A row without eventInfo is recorded with an empty string, which gives pairs such
                // as {"Shredder:Open", ""}.
                result.emplace_back(row["event"], row.value("eventInfo", std::string()));
            }
        }
        return result;
    }
    // Runs Clean and answers the engine with `answer`; waits for the done screen's result.
    void cleanAndAnswer(const kelvra::ShreadService::Answer& answer) {
        // The request count is taken before the click so that exactly one new engine request can
        // be awaited, whatever earlier runs left behind.
        const size_t before = fake_->requests.size();
        doing_->cleanBtn->click();
        ASSERT_TRUE(pumpUntil([&] { return fake_->requests.size() == before + 1; }));
        fake_->answer(answer);
        ASSERT_TRUE(pumpUntil([&] { return done_->detailView->isVisible(); }));
    }

    // A new fake is built for each test, so its request list starts empty.
    std::shared_ptr<FakeShredder> fake_ = std::make_shared<FakeShredder>();
    ShredScanService::ShredCall savedShredder_;
    FeaturesTabViewController* tabs_ = nullptr;
    ShredderHomeViewController* home_ = nullptr;
    ShredderDoingViewController* doing_ = nullptr;
    ShredderDoneViewController* done_ = nullptr;
};

}  // namespace

TEST_F(ShredderScreensTest, CancellingTheChooserSendsOnlyTheAddFilesRow) {
    openShredder();
    // Nothing is queued on the scripted chooser before this click, and the test expects the screen
    // to stay on Home with no data.
    home_->startButton->click();
    pump();
    ASSERT_EQ(scriptedChooser().asked().size(), 1u);
    const kit::FileChooserOptions& asked = scriptedChooser().asked().front();
    // The chooser must allow files, folders and several items at once.
    EXPECT_TRUE(asked.canChooseFiles && asked.canChooseDirectories && asked.allowsMultipleSelection);
    EXPECT_EQ(asked.window, window_.get()) << "modal on the screen's window";
    EXPECT_EQ(tabs_->selectedTabViewItemIndex(), 0);
    // Only two event rows may exist, so no Start row is sent; AddFiles from Home carries
    // "MainView", while the list screen sends "ResultView".
    EXPECT_EQ(rows(2), (std::vector<std::pair<std::string, std::string>>{{"Shredder:Open", ""},
                                                                         {"Shredder:AddFiles", "MainView"}}));
    EXPECT_TRUE(ShredScanService::shared().shredData.empty());
}

TEST_F(ShredderScreensTest, PickingFillsTheListAndTheListControlsFollowTheChecks) {
    openShredder();
    EXPECT_FALSE(doing_->rightSelectAll->isEnabled()) << "disabled before the first fill";
    const std::string big = file("b-big", 3000);
    const std::string small = file("A-small", 10);
    const std::string mid = file("c-mid", 500);
    // The paths are passed in a mixed order so that the expected order below can only come from
    // sorting.
    pick({QString::fromStdString(big), QString::fromStdString(small), QString::fromStdString(mid)});
    EXPECT_EQ(rows(3).back(), (std::pair<std::string, std::string>{"Shredder:Start", ""}));
    EXPECT_TRUE(doing_->rightSelectAll->isEnabled());
    // Byte-wise name order puts the capital "A" before the lowercase "b" and "c".
    EXPECT_EQ(titles(), (std::vector<std::string>{"A-small", "b-big", "c-mid"})) << "by name, increasing, capitals first";
    EXPECT_EQ(doing_->rightSelectAll->title(), LocalizationInfo::valueOf(QStringLiteral("Select All")));

    // Clean with nothing ticked: one notice, and Clean works again later.
    doing_->cleanBtn->click();
    // A Clean with no ticks shows one alert and never reaches the engine.
    ASSERT_EQ(scriptedAlerts().shown().size(), 1u);
    EXPECT_EQ(scriptedAlerts().shown().front().messageText, QStringLiteral("Error"));
    EXPECT_EQ(scriptedAlerts().shown().front().informativeText, LocalizationInfo::valueOf(QStringLiteral("No file selected")));
    // isCleaning staying false is what lets a later Clean start a run.
    EXPECT_FALSE(doing_->isCleaning);

    // Ticking every row by hand flips the control; unticking one flips it back.
    for (int row = 0; row < 3; ++row) cell(row)->checkButton->click();
    EXPECT_EQ(doing_->rightSelectAll->title(), LocalizationInfo::valueOf(QStringLiteral("Deselect All")));
    cell(1)->checkButton->click();
    EXPECT_EQ(doing_->rightSelectAll->title(), LocalizationInfo::valueOf(QStringLiteral("Select All")));
    // The control ticks every item when its title is Select All (state 1), and a second click
    // unticks them all (state 0).
    doing_->rightSelectAll->click();
    for (const auto& item : ShredScanService::shared().shredData) EXPECT_EQ(item->state, 1);
    doing_->rightSelectAll->click();
    for (const auto& item : ShredScanService::shared().shredData) EXPECT_EQ(item->state, 0);

    // The sort pop-up: a key keeps the marked direction, a direction keeps the marked key.
    kit::PopUpButton* sort = doing_->rightPopupBtn;
    struct Case {
        int tag;
        std::vector<std::string> order;
    };
    // Cases run in sequence, and each one starts from the marks the previous one left; with sizes
    // of 10, 500 and 3000 bytes, the size orders differ from name order, e.g. the third case
    // expects A-small, c-mid, b-big.
    for (const Case& c : {Case{0, {"c-mid", "b-big", "A-small"}}, Case{3, {"A-small", "b-big", "c-mid"}},
                          Case{1, {"A-small", "c-mid", "b-big"}}, Case{4, {"b-big", "c-mid", "A-small"}}}) {
        SCOPED_TRACE(c.tag);
        sort->choose(sort->indexOfItemWithTag(c.tag));
        EXPECT_EQ(titles(), c.order);
        int marked = 0;
        // Counting items in the On state must give exactly two marks after every choice.
        for (kit::MenuItem* item : sort->itemArray()) marked += item->state() == kit::MenuItem::OnState;
        EXPECT_EQ(marked, 2) << "one key and one direction";
    }

    // Adding files already listed adds nothing, but records the add.
    scriptedChooser().enqueue({QString::fromStdString(small), QString::fromStdString(file("d-new", 1))});
    doing_->addFilesBtn->click();
    // The list grows from three to four, not five, because the duplicate path is skipped.
    ASSERT_TRUE(pumpUntil([&] { return doing_->shrederInfoDD->data.size() == 4; }));
    // The add is recorded as the fourth row even though only one of the two files was added.
    EXPECT_EQ(rows(4).back(), (std::pair<std::string, std::string>{"Shredder:AddFiles", "ResultView"}));
}

TEST_F(ShredderScreensTest, CleanRunsOnceAndTheDoneScreenListsWhatFailed) {
    openShredder();
    const std::string home = platform::foundation::KnownLocations::home();
    const std::string ok = file("ok", 2000);
    const std::string bad = file("bad", 10);
    pick({QString::fromStdString(ok), QString::fromStdString(bad)});
    // Every row is ticked so both files go to the engine.
    doing_->rightSelectAll->click();

    // Two clicks on Clean: one run.
    doing_->cleanBtn->click();
    // The second click arrives while the first run is pending.
    doing_->cleanBtn->click();
    ASSERT_TRUE(pumpUntil([&] { return fake_->requests.size() == 1; }));
    // The fixed 100 ms pump gives a second request time to appear before the count is checked
    // again.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(fake_->requests.size(), 1u);
    // The progress view stays up until the fake answers.
    EXPECT_TRUE(done_->processView->isVisible());
    EXPECT_FALSE(done_->detailView->isVisible());
    // ok answers with code 0, and bad with code 2 and the message "busy".
    fake_->answer({{ok, {0, ""}}, {bad, {2, "busy"}}}, false);
    ASSERT_TRUE(pumpUntil([&] { return done_->detailView->isVisible(); }));
    EXPECT_TRUE(done_->cautionButton->isVisible());
    // With one failed path, the tip is the bare path; failedPathsText adds the "delete manually"
    // note when there are more paths.
    EXPECT_EQ(done_->tipsViewController()->info, QString::fromStdString(bad)) << "one failed path stands alone";
    // The label begins with the cleaned size, which for a 2000-byte file and a 10-byte file reads
    // as 2 KB.
    EXPECT_TRUE(done_->cleanedLabel->stringValue().startsWith(QStringLiteral("2 KB")));
    const auto events = rows(5);
    int cleans = 0;
    // Counting Clean rows among all events shows that the double click produced one run.
    for (const auto& [event, info] : events) cleans += event == "Shredder:Clean";
    EXPECT_EQ(cleans, 1);
    ASSERT_EQ(events.back().first, "Shredder:CleanSuccess");
    // A path under home is reported with "~" replacing the home prefix; e.g. home /home/u and bad
    // /home/u/tmp/picked/bad give ~/tmp/picked/bad.
    const std::string shown = bad.compare(0, home.size(), home) == 0 ? "~" + bad.substr(home.size()) : bad;
    EXPECT_EQ(events.back().second, nlohmann::json({{"errorFiles", {shown}}}).dump());

    // The popover shows the failed path.
    done_->cautionButton->click();
    pump();
    EXPECT_EQ(done_->tipsViewController()->descriptionTextView->toPlainText(), QString::fromStdString(bad));
    QImage doneLight;
    // The pixel at (300, 590) must match the panel background within 2 per channel in the light
    // look.
    grabPage(*window_, QStringLiteral("ShredderDoneViewController-Light-failures"), &doneLight);
    EXPECT_TRUE(screengrab::near(doneLight.pixelColor(300, 590),
                                 UIInfo::defaults().nsColor(QStringLiteral("ToolKitPanelBackgroundColor")), 2));
    // The theme is stored and the look switched before updateView, so the redraw picks up the dark
    // colours.
    storeTheme(1);
    useLook(true);
    done_->updateView();
    pump();
    QImage doneDark;
    grabPage(*window_, QStringLiteral("ShredderDoneViewController-Dark-failures"), &doneDark);
    EXPECT_LT(screengrab::meanLightness(doneDark), screengrab::meanLightness(doneLight));
    // The light look is restored so the review steps below run in the same state as the start.
    storeTheme(0);
    useLook(false);
    done_->updateView();

    // Review: the list shows each row's result, dimmed.
    done_->reviewButton->click();
    // Review slides back to the list screen at tab 1.
    ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 1; }));
    pump();
    for (int row = 0; row < 2; ++row) {
        ShrederTableCellView* c = cell(row);
        const bool isBad = doing_->shrederInfoDD->data[row]->title == "bad";
        EXPECT_EQ(c->sizeLabel->stringValue(), isBad ? QStringLiteral("Error") : QStringLiteral("Clean"));
        // Rows that already have a result are drawn at 0.7 alpha.
        EXPECT_DOUBLE_EQ(c->alphaValue(), 0.7);
        EXPECT_EQ(doing_->shrederInfoDD->data[row]->state, 0) << "reported items are unchecked";
    }
    // No row is ticked after review, so the control offers Select All again.
    EXPECT_EQ(doing_->rightSelectAll->title(), LocalizationInfo::valueOf(QStringLiteral("Select All")));
}

TEST_F(ShredderScreensTest, FailedPathTextsForThePopoverAndTheRow) {
    const std::string home = platform::foundation::KnownLocations::home();
    EXPECT_EQ(ShredderDoneViewController::failedPathsText({"/a", "/b"}),
              QStringLiteral("/a: ") + LocalizationInfo::valueOf(QStringLiteral("delete manually")) +
                  QStringLiteral("\n\n/b"));
    // No paths give a null QString, not a blank line.
    EXPECT_EQ(ShredderDoneViewController::failedPathsText({}), QString());
    struct Case {
        std::vector<std::string> paths;
        std::string row;
    };
    // home + "/x" is shortened to "~/x" and "/etc/y" is kept, home + "x" is kept whole because no
    // slash follows the home prefix, and the third path is expected to give an empty row.
    for (const Case& c : {Case{{home + "/x", "/etc/y"}, R"({"errorFiles":["~/x","/etc/y"]})"},
                          Case{{home + "x"}, nlohmann::json({{"errorFiles", {home + "x"}}}).dump()},
                          Case{{"/tmp/\xff\xfe"}, ""}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(ShredderDoneViewController::failedPathsEvent(c.paths), c.row);
    }
}

TEST_F(ShredderScreensTest, BackClosesTheToolOnlyInsideTheHost) {
    openShredder();
    home_->backButton->click();
    // Inside the host overlay, Back closes the tool and sends Close after Open.
    ASSERT_TRUE(closedAndGone());
    EXPECT_EQ(waitForEvents(2), (std::vector<std::string>{"Shredder:Open", "Shredder:Close"}));

    // A container outside the host: Back does nothing.
    ShredderViewController::registerController();
    std::unique_ptr<kit::ViewController> loose(kit::Builder::shared().instantiateController(QStringLiteral("Shredder")));
    // The loose container's first child is its tab controller, and that controller's first child
    // is the home screen.
    auto* looseHome = qobject_cast<ShredderHomeViewController*>(loose->childViewControllers()[0]->childViewControllers()[0]);
    ASSERT_NE(looseHome, nullptr);
    // The view is loaded before backAction so the action runs on a fully built screen.
    looseHome->view();
    looseHome->backAction();
    pump();
    // The count stays at the two events from the hosted run, so the loose Back sent nothing.
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(ShredderScreensTest, ScreenshotsInBothLooks) {
    openShredder();
    QImage light;
    grabPage(*window_, QStringLiteral("ShredderHomeViewController-Light"), &light);
    const QColor panelBackground = UIInfo::defaults().nsColor(QStringLiteral("ToolKitPanelBackgroundColor"));
    EXPECT_TRUE(screengrab::near(light.pixelColor(300, 590), panelBackground, 2)) << "the home fills the panel";

    // The list with a selected row and a shredded one.
    pick({QString::fromStdString(file("first", 100)), QString::fromStdString(file("second", 200))});
    // shredState 0 marks the first item as already shredded, and reviewReload redraws the list
    // with it dimmed (checked at 0.7 below).
    ShredScanService::shared().shredData[0]->shredState = 0;
    doing_->reviewReload();
    doing_->tableView->selectRow(1);
    pump();
    QImage list;
    grabPage(*window_, QStringLiteral("ShredderDoingViewController-Light-list"), &list);
    ShrederTableCellView* selected = cell(1);
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->status());
    // The point sits 40 px right of the selected cell's centre and 4 px below its top, mapped into
    // window coordinates so it can index the grabbed image.
    const QPoint inRow = selected->mapTo(window_.get(), QPoint(selected->width() / 2 + 40, 4));
    EXPECT_TRUE(screengrab::near(list.pixelColor(inRow),
                                 UIInfo::defaults().nsColor(QStringLiteral("DetailRowSelectedBackgroundColor")), 2));
    EXPECT_DOUBLE_EQ(cell(0)->alphaValue(), 0.7);
    storeTheme(1);
    useLook(true);
    doing_->updateView();
    // Selection is applied again after the theme change so the dark grab shows the dark
    // selected-row colour.
    doing_->selectAction(1);
    pump();
    QImage listDark;
    grabPage(*window_, QStringLiteral("ShredderDoingViewController-Dark-list"), &listDark);
    EXPECT_LT(screengrab::meanLightness(listDark), screengrab::meanLightness(list));
    EXPECT_TRUE(screengrab::near(listDark.pixelColor(inRow),
                                 UIInfo::defaults().nsColor(QStringLiteral("DetailRowSelectedBackgroundColor")), 2));
    storeTheme(0);
    useLook(false);
    doing_->updateView();

    // The dark look of the home in its overlay is darker.
    doing_->view();
    // The list screen is slid back to home at index 0 by hand, with an empty completion, so the
    // dark grab shows the home screen.
    tabs_->transitionView(1, 0, [](int) {});
    ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 0; }));
    storeTheme(1);
    useLook(true);
    home_->updateView();
    pump();
    QImage dark;
    grabPage(*window_, QStringLiteral("ShredderHomeViewController-Dark"), &dark);
    EXPECT_LT(screengrab::meanLightness(dark), screengrab::meanLightness(light));
    storeTheme(0);
}
