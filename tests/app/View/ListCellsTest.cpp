/*
 * Checks the category and detail list cells on the coloured backdrop of ControlsTest. Each cell is
 * built by the shared builder from a registered layout, placed, driven through its status calls
 * and then checked in three ways: by icon names, by label colours looked up in the style table,
 * and by one pixel of a grab in backdrop coordinates. The reveal test installs a recording URL
 * opener and shortens the workspace reveal timeout. It then checks that a missing file opens
 * nothing, that a fake session-bus file manager is asked to show an existing file when one can be
 * started, and that otherwise the folder holding the file is opened.
 */
#include "ControlsFixture.h"

#include <QDBusMessage>
#include <QFile>

#include "FakeBusService.h"

#include "View/CategoryInfoCellView.h"
#include "View/DetailInfoCellView.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"
#include "kit/UrlOpener.h"
#include "kit/Workspace.h"

namespace {

// Both layouts are registered on every call, so either identifier resolves whichever test runs
// first. qobject_cast gives null if the built view is not a Cell, so callers must check the
// pointer before use.
template <class Cell>
std::unique_ptr<Cell> makeCell(const QString& identifier) {
    CategoryInfoCellView::registerLayout();
    DetailInfoCellView::registerLayout();
    auto* cell = qobject_cast<Cell*>(kit::Builder::shared().instantiateView(identifier));
    return std::unique_ptr<Cell>(cell);
}

// Reads the foreground of the first character only; a field with no explicit foreground yields an
// invalid QColor, which equals no style-table colour, so the comparison fails.
QColor textColour(const kit::TextField* field) {
    return field->attributedStringValue().attributesAt(0).foregroundColor.value_or(QColor());
}

// Only title, path and state vary; every other field is fixed at zero, empty, false or null. The
// state decides the check box image the cell draws: -1 gives the Mixed images and 0 the Uncheck
// images, as the detail test asserts.
kelvra::FileInformationPtr fileRecord(const std::string& title, const std::string& path, std::int64_t state) {
    return std::make_shared<kelvra::FileInformation>(state, 1, 0, title, "", 0, kelvra::Date{},
                                                     platform::foundation::URL::fileURL(path), "", true, false,
                                                     std::any{}, std::vector<kelvra::FileInformationPtr>{}, nullptr,
                                                     0, 0, nullptr);
}

}  // namespace

// Runs the same steps once in Light and once in Dark, building a fresh cell each time so the look
// in force when the cell loads is the one tested.
TEST_F(ControlsTest, CategoryCellLoadsThenSwitchesLooks) {
    for (const bool dark : {false, true}) {
        setLook(dark);
        auto cell = makeCell<CategoryInfoCellView>("CategoryInfoCell");
        ASSERT_TRUE(cell);
        place(*cell, QRect(0, 0, 240, 46));
        EXPECT_TRUE(cell->isProcessing);
        EXPECT_TRUE(cell->spinningIcon->isVisible());
        EXPECT_TRUE(cell->spinningIcon->isAnimating());
        EXPECT_FALSE(cell->categorySize->isVisible());
        cell->awakeFromNib();
        EXPECT_TRUE(cell->spinningIcon->isAnimating()) << "awakening twice gives the same look";

        // With iconString "UserCache", selecting draws "UserCacheSelected". Deselecting draws
        // "UserCacheDark" in Dark and plain "UserCache" in Light. Pixel (120, 2) sits mid-row near
        // the top edge of the 240×46 cell, clear of the text, and must match the row background
        // within 1.
        cell->iconString = "UserCache";
        cell->setTitle("User Cache");
        cell->setSize("12.3 MB");
        cell->changeStatus(true);
        EXPECT_EQ(cell->categoryIcon->image().name(), "UserCacheSelected");
        EXPECT_EQ(textColour(cell->categoryTitle), UIInfo::defaults().nsColor("WhiteColor"));
        const QImage selected = grab("CategoryInfoCellView-" + look(dark) + "-selected");
        EXPECT_TRUE(screengrab::near(selected.pixelColor(120, 2), UIInfo::defaults().nsColor("CategoryRowSelectedBackgroundColor"), 1));

        cell->changeStatus(false);
        EXPECT_EQ(cell->categoryIcon->image().name(), dark ? "UserCacheDark" : "UserCache");
        EXPECT_EQ(textColour(cell->categorySize), UIInfo::defaults().nsColor("MainTextColor"));
        const QImage normal = grab("CategoryInfoCellView-" + look(dark) + "-normal");
        EXPECT_TRUE(screengrab::near(normal.pixelColor(120, 2), UIInfo::defaults().nsColor("MainWindowBackgroundColor"), 1));

        // A picture of the row's own survives both looks.
        cell->isNoImage = false;
        cell->categoryIcon->setImage(kit::Image::named("CheckedUnselect"));
        cell->changeViewStatus(true);
        EXPECT_EQ(cell->categoryIcon->image().name(), "CheckedUnselect");

        // An alpha below 1 reads back exactly; going back to 1.0 must leave no graphics effect on
        // the cell.
        cell->setAlphaValue(0.4);
        EXPECT_DOUBLE_EQ(cell->alphaValue(), 0.4);
        cell->setAlphaValue(1.0);
        EXPECT_EQ(cell->graphicsEffect(), nullptr);
    }
}

TEST_F(ControlsTest, DetailCellLooksFollowTheModeAndTheEnabledFlag) {
    struct Case {
        bool dark;
        bool current;
        QString labelColour;
        QString background;
    };
    // In Light a current row turns its labels to MainTextHoverColor, but in Dark they stay
    // MainTextColor; the background key follows only the current flag.
    for (const auto& c : std::vector<Case>{{false, false, "MainTextColor", "MainWindowBackgroundColor"},
                                           {false, true, "MainTextHoverColor", "DetailRowSelectedBackgroundColor"},
                                           {true, false, "MainTextColor", "MainWindowBackgroundColor"},
                                           {true, true, "MainTextColor", "DetailRowSelectedBackgroundColor"}}) {
        SCOPED_TRACE(look(c.dark).toStdString() + (c.current ? " current" : " normal"));
        setLook(c.dark);
        auto cell = makeCell<DetailInfoCellView>("DetailInfoCell");
        ASSERT_TRUE(cell);
        place(*cell, QRect(0, 0, 420, 46));
        // The "<b>" in the title checks that labels draw markup literally. State -1 selects the
        // Mixed box images.
        cell->info = fileRecord("<b>x.txt", "/nonexistent/x.txt", -1);
        cell->nameLabel->setStringValue(QString::fromStdString(cell->info->title));
        cell->sizeLabel->setStringValue("1.2 KB");
        // Resetting to not-current first makes each case start from the normal look before the
        // flag under test is applied.
        cell->changeStatus(false);
        cell->changeStatus(c.current);
        EXPECT_EQ(textColour(cell->nameLabel), UIInfo::defaults().nsColor(c.labelColour));
        EXPECT_EQ(textColour(cell->sizeLabel), UIInfo::defaults().nsColor(c.labelColour));
        EXPECT_EQ(cell->checkBtn->image().name(), c.current ? "MixedSelected" : "MixedUnselect");
        EXPECT_EQ(cell->status, c.current);
        const QImage image = grab("DetailInfoCellView-" + look(c.dark) + (c.current ? "-current" : "-normal"));
        // (210, 3) is the horizontal middle of the 420-wide row, just below its top edge.
        EXPECT_TRUE(screengrab::near(image.pixelColor(210, 3), UIInfo::defaults().nsColor(c.background), 1));
        EXPECT_EQ(cell->nameLabel->displayedString().string(), "<b>x.txt") << "drawn as plain text";
    }

    // While isEnable is false, changeStatus is ignored, yet changeCheckState still redraws the box
    // from the record's state. A click on the box does not reach detailCheckAction. awakeFromNib
    // turns isEnable back on, after which the click reports the button itself.
    setLook(false);
    auto cell = makeCell<DetailInfoCellView>("DetailInfoCell");
    cell->info = fileRecord("a", "/nonexistent/a", 1);
    cell->changeStatus(false);
    cell->isEnable = false;
    cell->changeStatus(true);
    EXPECT_FALSE(cell->status) << "a disabled cell keeps its look";
    cell->info->state = 0;
    cell->changeCheckState();
    EXPECT_EQ(cell->checkBtn->image().name(), "UncheckUnselect") << "but redraws its box";
    std::vector<CheckButton*> clicked;
    cell->detailCheckAction = [&](CheckButton* sender) { clicked.push_back(sender); };
    cell->checkBtn->click();
    EXPECT_TRUE(clicked.empty());
    cell->awakeFromNib();
    EXPECT_TRUE(cell->isEnable);
    cell->checkBtn->click();
    EXPECT_EQ(clicked, std::vector<CheckButton*>{cell->checkBtn.data()});
}

TEST_F(ControlsTest, DetailCellRevealsOnlyFilesThatExist) {
    // The recording opener serves for this scope only; `opened` collects every URL it is asked to
    // open.
    kit::ScopedService<kit::UrlOpener> opener(std::make_shared<kit::RecordingUrlOpener>());
    auto& opened = static_cast<kit::RecordingUrlOpener&>(*opener).opened;
    // A 50 ms reveal timeout makes the fall-back to opening the folder arrive quickly.
    kit::Workspace::shared().setRevealTimeout(std::chrono::milliseconds(50));
    testsupport::TempDir folder;
    const std::string path = (folder.path() / "kept.log").string();
    // Creates kept.log empty; gone.log is never created, so it stands for a file that no longer
    // exists.
    QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly);

    auto cell = makeCell<DetailInfoCellView>("DetailInfoCell");
    cell->openAction();  // no record: logged, nothing shown
    cell->info = fileRecord("gone", (folder.path() / "gone.log").string(), 0);
    cell->openBtn->click();
    // Waiting three times the timeout gives any fall-back time to happen, so the empty list proves
    // that nothing was opened for the missing file.
    QTest::qWait(150);
    EXPECT_TRUE(opened.empty());

    cell->info = fileRecord("kept.log", path, 0);
    {
        // The file manager on the session bus is asked to show the file itself.
        FakeBusService fileManager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                   [](const QDBusMessage&) { return QVariantList{}; });
        // If the fake service cannot be started, for example with no session bus, this block is
        // skipped and only the fall-back path below is checked.
        if (fileManager.startAndWait()) {
            // A long timeout leaves the fake service time to answer before the folder fall-back
            // could fire.
            kit::Workspace::shared().setRevealTimeout(std::chrono::milliseconds(3000));
            cell->openBtn->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.calls().empty(); }, 3000));
            const QDBusMessage call = fileManager.calls().front();
            EXPECT_EQ(call.member(), "ShowItems");
            EXPECT_EQ(call.arguments().at(0).toStringList(),
                      QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()});
            QTest::qWait(100);
            EXPECT_TRUE(opened.empty()) << "nothing opened besides";
            // Restores the short timeout before the fake service goes out of scope at the closing
            // brace.
            kit::Workspace::shared().setRevealTimeout(std::chrono::milliseconds(50));
        }
    }
    // The fake file manager is gone now, so the reveal ends in opening the folder.
    cell->openBtn->click();
    // Without a file manager on this bus the folder holding the file is opened instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 3000));
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(QString::fromStdString(folder.path().string())));
    // Leaves the shared workspace with a 3000 ms reveal timeout for later tests.
    kit::Workspace::shared().setRevealTimeout(std::chrono::milliseconds(3000));
}
