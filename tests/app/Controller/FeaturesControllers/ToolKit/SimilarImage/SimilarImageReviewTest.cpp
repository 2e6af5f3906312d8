/*
 * Exercises the review screen behind tab 1 with groups of pictures from a scan entry that answers
 * at once from another thread. Helpers read picture states and titles and find the table cell or
 * grid item that shows a group or picture. writesDone waits for the controller's queued check
 * writes, which apply box and picture clicks. The tests cover the tick rules for group boxes,
 * picture clicks, auto-select and deselect-all, two quick clicks, the selection summary and both
 * sort menus, and the context menu, preview, reveal and an empty clean. The last test takes
 * screenshots in both themes and checks them pixel by pixel.
 */
#include "SimilarImageFixture.h"

#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageDoingViewController.h"
#include "Data&DD/PhotoCollectionInfoDD.h"
#include "Data&DD/SimilarImageFinderCateDD.h"
#include "Util/UIInfo.h"
#include "Util/Util.h"
#include "View/AniCheck.h"
#include "View/CategoryInfoCellView.h"
#include "View/CheckButton.h"
#include "View/PhotoCollection.h"
#include "View/PaddingButton.h"
#include "View/PhotoCollectionView.h"
#include "View/StartButton.h"
#include "kit/PopUpButton.h"
#include "kit/TableView.h"
#include "kit/TextField.h"
#include "qt/FakeBusService.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QDialog>
#include <QImage>
#include <QLabel>

#include <algorithm>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using kelvra::FileInformationPtr;
using similartree::group;
using similartree::picture;

namespace {

std::vector<std::int64_t> states(const FileInformationPtr& g) {
    std::vector<std::int64_t> result;
    // Picture states are atomic and read with load, in child order.
    for (const auto& p : g->childrens) result.push_back(p->state.load());
    return result;
}

std::vector<std::string> titles(const std::vector<FileInformationPtr>& rows) {
    std::vector<std::string> result;
    for (const auto& r : rows) result.push_back(r->title);
    return result;
}

FileInformationPtr titled(const std::string& title, std::int64_t size, std::chrono::seconds age = {}) {
    // The date is the zero date plus age, so a larger age means a later picture: a3 at 30 s is
    // newest, then c3 at 20 s, then b3 at 10 s.
    auto p = picture("/pictures/" + title, 0, size);
    p->title = title;
    p->date = kelvra::Date{} + age;
    return p;
}

class SimilarImageReviewTest : public SimilarImageFixture {
protected:
    void SetUp() override {
        SimilarImageFixture::SetUp();
        // The review tab holds the concrete doing controller, whose members the tests reach
        // directly.
        doing_ = qobject_cast<SimilarImageDoingViewController*>(review_);
        ASSERT_NE(doing_, nullptr);
    }
    // Puts `groups` in the scan driver as a finished scan of them and shows the review screen.
    void showGroups(std::vector<FileInformationPtr> groups) {
        // The groups are captured by value, so they stay alive inside the installed entry for the
        // rest of the test. The completion runs on a detached thread, so the screen learns the
        // result only through the main queue.
        SimilarImageFinderScanService::shared().scanEntry =
            [groups](const std::vector<platform::foundation::URL>&, const kelvra::FeatureInformationPtr& record,
                     std::int64_t, RootScanService::ScanCallbacks,
                     std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> done,
                     const std::shared_ptr<threadloom::SerialGCDService>&) {
                record->categoryInfo = {similartree::all(groups)};
                std::thread([record, done] { done(record, 0); }).detach();
            };
        home_->scanButton->click();
        // The review is ready once tab 1 is selected and the group list has data. The extra pump
        // settles the layout that follows.
        ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 1 && doing_->similarInfoDD &&
                                           !doing_->similarInfoDD->data.empty(); }));
        pump();
    }
    // Writes what the first selection wrote, so each case starts from its own states.
    static void setStates(const FileInformationPtr& g, std::int64_t groupState, std::vector<std::int64_t> pictures) {
        // Writes the group state and the states of the first pictures.size() children, in child
        // order.
        g->state = groupState;
        for (std::size_t i = 0; i < pictures.size(); ++i) g->childrens[i]->state = pictures[i];
    }
    CheckButton* boxOfRow(int row) {
        // The cell in column 0 of the group table. It is null when the view there is not a group
        // cell.
        auto* cell = qobject_cast<CategoryInfoCellView*>(doing_->leftTableView->view(0, row, false));
        return cell ? cell->checkButton.data() : nullptr;
    }
    PhotoCollectionView* itemShowing(const FileInformationPtr& p) {
        const auto& shown = doing_->collectionDetailInfoDD->data;
        // Matches by pointer, so this finds the grid item only while the grid shows that exact
        // picture object; otherwise it returns null.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] == p) return qobject_cast<PhotoCollectionView*>(doing_->rightCollectionView->itemAtIndex(int(i)));
        }
        return nullptr;
    }
    // Box and picture clicks queue writes, and states are final only once none are pending.
    bool writesDone() { return pumpUntil([&] { return doing_->pendingCheckWrites() == 0; }); }

    SimilarImageDoingViewController* doing_ = nullptr;
};

}  // namespace

TEST_F(SimilarImageReviewTest, BoxesAndPictureClicksFollowTheSelectionRules) {
    // Total sizes are 600 for abc, 70 for lib and 50 for one. lib's second picture sits inside a
    // photos library.
    auto abc = group(-1, {picture("/p/a.jpg", 0, 300), picture("/p/b.jpg", 1, 200), picture("/p/c.jpg", 1, 100)});
    auto one = group(-1, {picture("/p/single.jpg", 0, 50)});
    auto lib = group(-1, {picture("/p/x.jpg", 0, 40), picture("/p/Fam.photoslibrary/Masters/x.jpg", 0, 30)});
    showGroups({abc, one, lib});
    ASSERT_EQ(titles(doing_->similarInfoDD->data).size(), 3u);
    ASSERT_EQ(doing_->similarInfoDD->data[0], abc) << "largest first";

    setStates(abc, 0, {0, 0, 0});
    // A box on an unticked group keeps the first picture and ticks the rest, leaving the group at
    // -1.
    boxOfRow(0)->click();
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(abc->state, -1);
    EXPECT_EQ(states(abc), (std::vector<std::int64_t>{0, 1, 1}));
    // A box on a partly ticked group unticks everything.
    boxOfRow(0)->click();
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(abc->state, 0);
    EXPECT_EQ(states(abc), (std::vector<std::int64_t>{0, 0, 0}));
    for (const auto& p : abc->childrens) {
        PhotoCollectionView* item = itemShowing(p);
        ASSERT_NE(item, nullptr);
        // Picture clicks go through the grid item. Once all three are ticked the group reads 1.
        doing_->detailCheckAction(item);
        ASSERT_TRUE(writesDone());
    }
    EXPECT_EQ(abc->state, 1) << "all three ticked one by one";
    EXPECT_TRUE(itemShowing(abc->childrens[0])->aniCheck->state());
    // A box on a fully ticked group goes back to keeping the first picture.
    boxOfRow(0)->click();
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(abc->state, -1);
    EXPECT_EQ(states(abc), (std::vector<std::int64_t>{0, 1, 1}));
    // Unticking the last ticked pictures gives 0; a picture at -1 becomes ticked.
    doing_->detailCheckAction(itemShowing(abc->childrens[1]));
    doing_->detailCheckAction(itemShowing(abc->childrens[2]));
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(abc->state, 0);
    // The first picture is forced to -1. Clicking it ticks it, and with the other two at 0 the
    // group becomes -1.
    abc->childrens[0]->state = -1;
    doing_->detailCheckAction(itemShowing(abc->childrens[0]));
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(abc->childrens[0]->state, 1);
    EXPECT_EQ(abc->state, -1);

    // Rows by size: abc (600), lib (70), one (50).
    const auto& rows = doing_->similarInfoDD->data;
    // Rows are found by pointer, since the table order comes from sorting by size.
    const int oneRow = int(std::find(rows.begin(), rows.end(), one) - rows.begin());
    const int libRow = int(std::find(rows.begin(), rows.end(), lib) - rows.begin());
    ASSERT_EQ(oneRow, 2);
    ASSERT_EQ(libRow, 1);
    setStates(one, 0, {0});
    // The box makes the one-picture group -1, yet its only picture stays unticked.
    boxOfRow(oneRow)->click();
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(one->state, -1);
    EXPECT_EQ(states(one), std::vector<std::int64_t>{0}) << "a one-picture group keeps its picture";
    EXPECT_EQ(doing_->collectionDetailInfoDD->data.size(), 3u) << "the grid still shows the chosen group";
    EXPECT_EQ(doing_->itemCountLabel->stringValue(), QStringLiteral("1 ") + text("Items"));

    setStates(lib, 0, {0, 0});
    // x.jpg is the kept first picture and the library copy is never ticked, so both stay 0.
    boxOfRow(libRow)->click();
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(states(lib), (std::vector<std::int64_t>{0, 0})) << "a library picture is never ticked by a box";
    // Auto-select applies keep-first again, so abc goes from {1, 0, 0} back to {0, 1, 1} and lib
    // stays untouched.
    doing_->autoSelectButton->click();
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(states(lib), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(states(abc), (std::vector<std::int64_t>{0, 1, 1}));
    // Deselect-all clears every group and every picture to 0.
    doing_->deselectAllButton->click();
    ASSERT_TRUE(writesDone());
    for (const auto& g : {abc, one, lib}) {
        EXPECT_EQ(g->state, 0);
        for (auto s : states(g)) EXPECT_EQ(s, 0);
    }
    const auto names = events();
    // The AutoSelect row is sent exactly once, for the one click.
    EXPECT_EQ(std::count(names.begin(), names.end(), "SimilarImageFinder:AutoSelect"), 1);
}

TEST_F(SimilarImageReviewTest, TwoQuickBoxClicksEndUntickedAndCleanWaitsForTheWrites) {
    auto g = group(-1, {picture("/p/a.jpg", 0, 300), picture("/p/b.jpg", 1, 200)});
    showGroups({g, group(-1, {picture("/p/c.jpg", 0, 10), picture("/p/d.jpg", 1, 10)})});
    setStates(g, 0, {0, 0});
    boxOfRow(0)->click();
    // The second click queues behind the first instead of reading the stale state.
    boxOfRow(0)->click();  // before the first write ran
    EXPECT_GT(doing_->pendingCheckWrites(), 0);
    // Clean stays disabled while any check write is pending.
    EXPECT_FALSE(doing_->cleanBtn->isEnabled());
    ASSERT_TRUE(writesDone());
    // The first write leaves the group at -1, and a box on -1 unticks all, so the end state is 0.
    EXPECT_EQ(g->state, 0) << "the second click decides from the first one's write";
    EXPECT_EQ(states(g), (std::vector<std::int64_t>{0, 0}));
    EXPECT_TRUE(doing_->cleanBtn->isEnabled());
}

TEST_F(SimilarImageReviewTest, SummaryCountAndBothSortMenus) {
    // Sizes are 160 for Four, 60 for two and 111 for Three, and Alpha has no pictures.
    auto four = group(0, {titled("b4", 40), titled("a4", 40), titled("c4", 40), titled("d4", 40)});
    auto two = group(0, {titled("a2", 30), titled("b2", 30)});
    auto three = group(0, {titled("a3", 100, std::chrono::seconds(30)), titled("b3", 10, std::chrono::seconds(10)),
                           titled("c3", 1, std::chrono::seconds(20))});
    four->title = "Four";
    two->title = "two";
    three->title = "Three";
    auto empty = group(0, {});
    empty->title = "Alpha";
    showGroups({four, two, three, empty});
    for (const auto& g : {four, two, three}) setStates(g, 0, std::vector<std::int64_t>(g->childrens.size(), 0));
    doing_->updateSelectedInfo();
    // The ### in the template becomes the 9 pictures across all groups (4 + 2 + 3), with the
    // selected size on the next line.
    QString expected = text("### Files Selected");
    expected.replace(QStringLiteral("###"), QStringLiteral("9"));
    EXPECT_EQ(doing_->selectedLabel->stringValue(),
              QStringLiteral("0 / ") + expected + QLatin1Char('\n') + QString::fromStdString(Util::convertToString(0)));
    EXPECT_EQ(titles(doing_->similarInfoDD->data), (std::vector<std::string>{"Four", "Three", "two", "Alpha"}))
        << "size, largest first; a group of no size last";
    EXPECT_EQ(doing_->itemCountLabel->stringValue(), QStringLiteral("4 ") + text("Items"));

    // The summary counts ticked pictures of groups that take part only.
    setStates(two, -1, {1, 0});
    // two takes part at -1 with one tick, but four is at 0, so its two ticks are left out and the
    // count is 1.
    setStates(four, 0, {1, 1, 0, 0});
    doing_->updateSelectedInfo();
    EXPECT_TRUE(doing_->selectedLabel->stringValue().startsWith(QStringLiteral("1 / ")));

    const auto choose = [](kit::PopUpButton* popup, int tag) { popup->choose(popup->indexOfItemWithTag(tag)); };
    // Tag 0 sorts by name and keeps the descending order: t comes after T, which comes after F.
    choose(doing_->leftPopupBtn, 0);  // Name, still descending
    EXPECT_EQ(titles(doing_->similarInfoDD->data), (std::vector<std::string>{"two", "Three", "Four", "Alpha"}));
    choose(doing_->leftPopupBtn, 3);  // Ascending
    // Alpha would lead by code point, yet it stays last: a group with no size is kept at the end
    // in either direction.
    EXPECT_EQ(titles(doing_->similarInfoDD->data), (std::vector<std::string>{"Four", "Three", "two", "Alpha"}))
        << "by code point: capitals first";
    // Exactly two items are on, the name key (tag 0) and the ascending order (tag 3).
    for (kit::MenuItem* item : doing_->leftPopupBtn->itemArray()) {
        EXPECT_EQ(item->state() == kit::MenuItem::OnState, item->tag() == 0 || item->tag() == 3) << item->tag();
    }

    // Row 1 after the ascending name sort is Three, and its grid starts in child order.
    doing_->categorySelectAction(1);  // "Three"
    ASSERT_EQ(doing_->collectionDetailInfoDD->data.size(), 3u);
    EXPECT_EQ(titles(doing_->collectionDetailInfoDD->data), (std::vector<std::string>{"a3", "b3", "c3"}));
    choose(doing_->rightPopupBtn, 0);  // Date, descending
    // Newest first by date, as traced in titled: a3 (30 s), c3 (20 s), b3 (10 s).
    EXPECT_EQ(titles(doing_->collectionDetailInfoDD->data), (std::vector<std::string>{"a3", "c3", "b3"}));
    choose(doing_->rightPopupBtn, 3);  // Ascending
    EXPECT_EQ(titles(doing_->collectionDetailInfoDD->data), (std::vector<std::string>{"b3", "c3", "a3"}));
    EXPECT_EQ(three->childrens.front()->title, "a3") << "the grid sorts a copy: the first picture stays first";
}

TEST_F(SimilarImageReviewTest, ContextMenuPreviewRevealAndACleanOfNothing) {
    const fs::path folder = home() / "pics";
    fs::create_directories(folder);
    // The same red image is saved at two qualities, so the group holds two real, readable JPEG
    // files.
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((folder / "red.jpg").string()), "JPG", 95));
    ASSERT_TRUE(red.save(QString::fromStdString((folder / "red2.jpg").string()), "JPG", 80));
    auto reds = group(-1, {picture((folder / "red.jpg").string(), 0, 300), picture((folder / "red2.jpg").string(), 0, 200)});
    showGroups({reds});
    PhotoCollection* grid = doing_->rightCollectionView;
    const auto openMenuAt = [&](const QPoint& point) {
        // A mouse context-menu event in viewport coordinates; menuForEvent records which item, if
        // any, lies under the point.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, grid->viewport()->mapToGlobal(point));
        grid->menuForEvent(&event);
    };
    // With no item index recorded, preview returns without opening a dialog.
    openMenuAt(QPoint(6, 6));  // between the inset and the first item
    EXPECT_FALSE(grid->clickedIndex.has_value());
    doing_->preview();
    EXPECT_EQ(doing_->previewDialog, nullptr) << "over empty space Preview finds no picture";

    const QRect first = grid->frameForItem(0);
    openMenuAt(first.center());
    ASSERT_EQ(grid->clickedIndex, std::optional<int>(0));
    QMenu menu;
    // Over an item, the menu gets exactly two actions, reveal and preview.
    doing_->menuNeedsUpdate(&menu);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), text("Reveal in Finder"));
    EXPECT_EQ(menu.actions()[1]->text(), text("Preview"));
    doing_->preview();
    ASSERT_NE(doing_->previewDialog, nullptr);
    // The dialog is titled with the file's name, and its picture arrives later, hence the pump.
    EXPECT_EQ(doing_->previewDialog->windowTitle(),
              QString::fromStdString(doing_->collectionDetailInfoDD->data[0]->url.lastPathComponent()));
    auto* shown = doing_->previewDialog->findChild<QLabel*>(QStringLiteral("previewPicture"));
    ASSERT_TRUE(pumpUntil([&] { return !shown->pixmap().isNull(); }));
    const QImage previewed = shown->pixmap().toImage();
    // The centre pixel only needs red above 200, which allows for JPEG loss.
    EXPECT_GT(previewed.pixelColor(previewed.width() / 2, previewed.height() / 2).red(), 200);
    doing_->previewDialog->hide();

    {
        FakeBusService fileManager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                   [](const QDBusMessage&) { return QVariantList{}; });
        if (fileManager.startAndWait()) {
            doing_->revealInFinder();
            ASSERT_TRUE(pumpUntil([&] { return !fileManager.calls().empty(); }));
            // Reveal sends a one-element list holding the picture's file URL.
            EXPECT_EQ(fileManager.calls().front().arguments().at(0).toStringList(),
                      QStringList{QUrl::fromLocalFile(QString::fromStdString(
                                                          doing_->collectionDetailInfoDD->data[0]->url.path()))
                                      .toString()});
        }
    }

    doing_->deselectAllButton->click();
    ASSERT_TRUE(writesDone());
    // The row count is taken before the click, so exactly one new row can be checked.
    const auto before = AppDelegate::sessionService->actionsTimes();
    doing_->cleanBtn->click();
    ASSERT_FALSE(alerts_->shown().empty());
    EXPECT_EQ(alerts_->shown().back().messageText, text("Error"));
    EXPECT_EQ(alerts_->shown().back().informativeText, text("No file selected"));
    // With nothing selected, Clean raises the error alert and stays on the review without starting
    // a clean.
    EXPECT_FALSE(doing_->isCleaning);
    EXPECT_EQ(tabs_->selectedTabViewItemIndex(), 1);
    const auto all = rows();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(before) + 1);
    EXPECT_EQ(all.back()["event"], "SimilarImageFinder:ClickClean");
}

TEST_F(SimilarImageReviewTest, ScreenshotsOfTheReviewWithRedPicturesChosen) {
    const fs::path folder = home() / "reds";
    fs::create_directories(folder);
    std::vector<FileInformationPtr> pictures;
    for (int i = 0; i < 3; ++i) {
        // The pictures shrink from 320 by 240 in steps of 40 by 30, and their sizes 3000, 2999 and
        // 2998 keep the first one largest.
        QImage red(320 - i * 40, 240 - i * 30, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        const fs::path path = folder / ("red" + std::to_string(i) + ".png");
        ASSERT_TRUE(red.save(QString::fromStdString(path.string())));
        pictures.push_back(picture(path.string(), 0, 3000 - i));
    }
    // These paths have no files behind them, so this group's icon stays a placeholder.
    auto others = group(-1, {picture("/p/none-a.jpg", 0, 10), picture("/p/none-b.jpg", 0, 10)});
    showGroups({group(-1, pictures), others});
    std::map<std::string, double> lightness;
    for (const std::string look : {"Light", "Dark"}) {
        SCOPED_TRACE(look);
        // Theme 0 is Light and theme 1 is Dark; every check below runs in both.
        SwitchThemeUtil::changeTheme(look == "Dark" ? 1 : 0);
        pump();
        // Thumbnails load asynchronously, so the screenshot waits until every red item shows a
        // picture.
        ASSERT_TRUE(pumpUntil([&] {
            for (const auto& p : pictures) {
                auto* item = itemShowing(p);
                if (!item || !item->hasPicture()) return false;
            }
            return true;
        }));
        pumpUntil([] { return false; }, 400);  // check marks finish their animation
        const QImage image = screengrab::grab(*window_, QStringLiteral("app_tests/similar-images"),
                                              QString::fromStdString("SimilarImageDoing-" + look));
        EXPECT_EQ(image.size(), QSize(780, 520));
        lightness[look] = screengrab::meanLightness(image);
        for (const auto& p : pictures) {
            PhotoCollectionView* item = itemShowing(p);
            const QLabel* shown = item->pictureView;
            const QImage pixmap = shown->pixmap().toImage();
            // The pixmap size in device-independent pixels, centred in the label and mapped into
            // the window, gives the box where the picture is drawn.
            const QSize drawn = pixmap.size() / pixmap.devicePixelRatio();
            const QRect box(shown->mapTo(window_.get(), QPoint((shown->width() - drawn.width()) / 2,
                                                               (shown->height() - drawn.height()) / 2)),
                            drawn);
            int red = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) red += screengrab::near(image.pixelColor(x, y), QColor(255, 0, 0), 10);
            }
            // At least nine tenths of that box must be within 10 of pure red.
            EXPECT_GT(red, box.width() * box.height() * 9 / 10) << p->url.path();
            // The card: the panel beside the item shaded by black at a tenth, in the margin left of
            // the picture.
            QWidget* card = item->view();
            const QColor panel = image.pixelColor(card->mapTo(window_.get(), QPoint(-4, card->height() / 2)));
            const QColor margin = image.pixelColor(card->mapTo(window_.get(), QPoint(4, card->height() / 2)));
            // Black at a tenth means scaling by 229/255; a panel channel of 240 becomes 240 × 229
            // / 255 = 215.
            const auto shaded = [](int channel) { return channel * (255 - 26) / 255; };
            EXPECT_TRUE(screengrab::near(margin, QColor(shaded(panel.red()), shaded(panel.green()), shaded(panel.blue())), 2))
                << p->url.path() << " card " << margin.name().toStdString() << " panel " << panel.name().toStdString();
            // Differing by more than 1 proves the shade is really drawn and not just the panel
            // colour.
            EXPECT_FALSE(screengrab::near(margin, panel, 1)) << p->url.path();
        }
        auto* chosen = qobject_cast<CategoryInfoCellView*>(doing_->leftTableView->view(0, 0, false));
        ASSERT_NE(chosen, nullptr);
        auto* unreadable = qobject_cast<CategoryInfoCellView*>(doing_->leftTableView->view(0, 1, false));
        ASSERT_NE(unreadable, nullptr);
        // The group icons come from the thumbnail loader: the chosen group's first picture, red; a
        // group whose files are no pictures keeps the drawn placeholder.
        const QString firstPath = QString::fromStdString(pictures[0]->url.path());
        // The chosen group's icon is named by its first picture's path once loaded, while the
        // unreadable group's name keeps the placeholder prefix.
        ASSERT_TRUE(pumpUntil([&] { return chosen->categoryIcon->image().name() == firstPath; }));
        EXPECT_TRUE(unreadable->categoryIcon->image().name().startsWith(QStringLiteral("placeholder:")));
        EXPECT_FALSE(screengrab::isOneFlatColour(unreadable->categoryIcon->grab().toImage()));
        // A new grab, because the icons may have loaded after the screenshot above was taken.
        const QImage withIcons = window_->grab().toImage();
        const QRect icon(chosen->categoryIcon->mapTo(window_.get(), chosen->categoryIcon->imageRect().topLeft()),
                         chosen->categoryIcon->imageRect().size());
        int redIcon = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y) {
            for (int x = icon.left(); x <= icon.right(); ++x) redIcon += screengrab::near(withIcons.pixelColor(x, y), QColor(255, 0, 0), 10);
        }
        EXPECT_GT(redIcon, icon.width() * icon.height() * 8 / 10) << "the chosen group's icon is its red picture";
        const QRect row(chosen->mapTo(window_.get(), QPoint(0, 0)), chosen->size());
        // At least a third of the chosen row, within 3, must match the selected-row colour from
        // the defaults.
        const QColor selectedColour = UIInfo::defaults().nsColor(QStringLiteral("CategoryRowSelectedBackgroundColor"));
        int marked = 0;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = row.left(); x <= row.right(); ++x) marked += screengrab::near(image.pixelColor(x, y), selectedColour, 3);
        }
        EXPECT_GT(marked, row.width() * row.height() / 3) << "the chosen row wears the selected colour";
        // The ticked picture's mark is drawn; the kept one's is not.
        AniCheck* ticked = itemShowing(pictures[1])->aniCheck;
        AniCheck* kept = itemShowing(pictures[0])->aniCheck;
        ASSERT_TRUE(ticked->state());
        ASSERT_FALSE(kept->state());
        const QImage tickedMark = ticked->grab().toImage();
        const QImage keptMark = kept->grab().toImage();
        EXPECT_FALSE(screengrab::isOneFlatColour(tickedMark));
        EXPECT_GT(std::abs(screengrab::meanLightness(tickedMark) - screengrab::meanLightness(keptMark)), 1.0);
    }
    // The Dark screenshot has to come out darker on average than the Light one.
    EXPECT_LT(lightness["Dark"], lightness["Light"]);
}
