/*
 * Tests TypeDD, the outline source for three fixed groups (By Type, By Date and By Size) whose
 * detail rows can each be bound to a CategoryInformation. A bound row sets its category's state
 * from its files, where 1 is ticked, 0 is unticked and -1 is mixed or empty. It gets that state
 * either from a walk in updateCategoryInfo or from counts made by TypeDD::tally and kept current
 * through fileStateChanged. updateData refreshes every row and only then calls its callback, once.
 * The last test binds the source to a kit::OutlineView and checks the group rows, the click
 * reports made without selecting, and that only currentIndex is drawn with the selected
 * background.
 */
#include "../View/ControlsFixture.h"

#include "Data&DD/TypeDD.h"
#include "View/TypeCellView.h"
#include "View/TypeDetailCellView.h"
#include "kit/Backgrounds.h"
#include "kit/OutlineView.h"

using kelvra::FileInformationPtr;

namespace {

// A file with the given tick state (1, 0 or -1) and size; every file shares one path, which these
// tests never read.
FileInformationPtr file(std::int64_t state, std::int64_t size = 10) {
    return std::make_shared<kelvra::FileInformation>(state, 1, 0, "f", "", size, kelvra::Date{},
                                                     platform::foundation::URL::fileURL("/tmp/f"), "", true, false,
                                                     std::any{}, std::vector<FileInformationPtr>{}, nullptr, 1, 0,
                                                     nullptr);
}

// size is the category's displayed size and is independent of its files' sizes.
kelvra::CategoryInformationPtr category(const std::string& title, std::vector<FileInformationPtr> files,
                                        std::int64_t size) {
    return std::make_shared<kelvra::CategoryInformation>(0, 1, title, "", size, "", 5,
                                                         std::vector<platform::foundation::URL>{}, std::move(files),
                                                         nullptr, std::any{}, 1, false);
}

// Flattens the groups as "<typeName>:" followed by their row names, so the whole layout is checked
// in one comparison.
std::vector<std::string> names(const TypeDD& source) {
    std::vector<std::string> out;
    for (const auto& group : source.data) {
        out.push_back(group->typeName + ":");
        for (const auto& row : group->details) out.push_back(row->name);
    }
    return out;
}

}  // namespace

TEST(TypeDD, StartsWithThreeFixedGroupsOfUnboundRows) {
    // 30 is the row height, read back below as rowHeight.
    TypeDD source(30);
    EXPECT_EQ(names(source), (std::vector<std::string>{"By Type:", "Archives", "Pictures", "Movies", "Music",
                                                       "Other", "By Date:", "1 Year Ago", "1 Month Ago", "1 Week Ago",
                                                       "Last Week", "By Size:", "Huge", "Average", "Small"}));
    for (const auto& group : source.data) {
        for (const auto& row : group->details) {
            EXPECT_EQ(row->size, 0);
            EXPECT_EQ(row->categoryInfo, nullptr);
        }
    }
    EXPECT_EQ(source.currentIndex, 0);
    EXPECT_EQ(source.rowHeight, 30);
}

TEST(TypeDD, RowsDeriveTheirCategoryStateFromItsFiles) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> states;
        std::int64_t expected;
    };
    // All 1 gives 1, all 0 gives 0, a mix of 1 and 0 gives -1, any -1 file gives -1, and no files
    // gives -1 rather than 0 or 1.
    for (const auto& c : std::vector<Case>{{"all ticked", {1, 1, 1}, 1},
                                           {"none ticked", {0, 0}, 0},
                                           {"some ticked", {1, 0, 1}, -1},
                                           {"a mixed file", {1, -1}, -1},
                                           {"no files", {}, -1}}) {
        SCOPED_TRACE(c.name);
        std::vector<FileInformationPtr> files;
        for (auto state : c.states) files.push_back(file(state));
        auto bound = category("Archives", files, 4321);
        // Preset to 7 so that each case proves updateCategoryInfo wrote the state.
        bound->state = 7;
        TypeDD::TypeDetailModel row("Archives");
        row.categoryInfo = bound;
        row.updateCategoryInfo();
        EXPECT_EQ(bound->state.load(), c.expected);
        EXPECT_EQ(row.size, 4321) << "the row shows the category's size whatever is ticked";
    }
    // An unbound row has a null categoryInfo; updating it must keep size 0.
    TypeDD::TypeDetailModel unbound("Huge");
    unbound.updateCategoryInfo();
    EXPECT_EQ(unbound.size, 0);
}

TEST(TypeDD, UpdateDataRefreshesEveryRowBeforeItsSingleCallback) {
    TypeDD source(30);
    std::vector<kelvra::CategoryInformationPtr> bound;
    for (const auto& group : source.data) {
        for (const auto& row : group->details) {
            // Binds each of the 15 rows to a category with one ticked file and size 100.
            row->categoryInfo = category(row->name, {file(1)}, 100);
            bound.push_back(row->categoryInfo);
        }
    }
    std::vector<std::int64_t> calls;
    // Inside the callback every state already reads 1, which proves the refresh ran before the
    // single call; here the callback receives 0.
    source.updateData([&](std::int64_t value) {
        for (const auto& c : bound) EXPECT_EQ(c->state.load(), 1);
        calls.push_back(value);
    });
    EXPECT_EQ(calls, std::vector<std::int64_t>{0});
    // data[2]->details[2] is "Average" in By Size, and its size now reads 100.
    EXPECT_EQ(source.data[2]->details[2]->size, 100);
}

// The states a tick leaves come from counts kept since the tally: they must equal what a walk of
// the files gives, also after changes the source was told of and after rows were bound elsewhere.
TEST(TypeDD, TalliedRowsFollowReportedChangesAsAWalkWould) {
    TypeDD source(30);
    auto one = file(0);
    auto two = file(1);
    auto three = file(-1);
    // Archives {one, two}, Pictures {three}, 1 Year Ago {one, three}; the other rows empty.
    std::vector<std::vector<FileInformationPtr>> listed(TypeDD::rowCount);
    listed[0] = {one, two};
    listed[1] = {three};
    listed[5] = {one, three};
    std::size_t index = 0;
    for (const auto& group : source.data) {
        for (const auto& row : group->details) {
            // Size is 10 per listed file, so Archives shows 20.
            row->categoryInfo = category(row->name, listed[index], static_cast<std::int64_t>(10 * listed[index].size()));
            ++index;
        }
    }
    // counts holds (ticked, unticked) per row, and rowsOfFile maps each file to a bitmask of its
    // rows. Archives has one (0) and two (1), giving {1,1}. 1 Year Ago has one (0) and three (-1),
    // giving {0,1}. one sits in rows 0 and 5, so bits 0 and 5 are set.
    const auto made = TypeDD::tally(source.boundCategories());
    EXPECT_EQ(made.counts[0], (std::pair<std::int64_t, std::int64_t>{1, 1}));
    EXPECT_EQ(made.counts[5], (std::pair<std::int64_t, std::int64_t>{0, 1})) << "a mixed file is neither";
    EXPECT_EQ(made.rowsOfFile.at(one.get()), (1u << 0) | (1u << 5));
    // After takeTally, Archives has both ticked and unticked files and reads -1; a row with no
    // files also reads -1.
    source.takeTally(made);
    const auto state = [&](std::size_t row) {
        return source.boundCategories()[row]->state.load();
    };
    EXPECT_EQ(state(0), -1);
    EXPECT_EQ(state(2), -1) << "no files";
    EXPECT_EQ(source.data[0]->details[0]->size, 20);

    struct Step {
        FileInformationPtr file;
        std::int64_t to;
        std::int64_t archives, pictures, yearAgo;
    };
    // Each step sets one file's state and expects states for Archives, Pictures and 1 Year Ago. In
    // the first step one goes from 0 to 1, so Archives has one and two ticked (1), Pictures still
    // holds only the mixed three (-1), and 1 Year Ago has a ticked and a mixed file (-1). By the
    // fourth step one and two are 0 and three is 0, so all three rows read 0.
    for (const auto& step : std::vector<Step>{{one, 1, 1, -1, -1}, {three, 0, 1, 0, -1}, {two, 0, -1, 0, -1},
                                              {one, 0, 0, 0, 0}, {three, 1, 0, 1, -1}}) {
        SCOPED_TRACE(source.stateChanges());
        // exchange returns the previous state, which fileStateChanged needs in order to move the
        // file out of its old count.
        const std::int64_t before = step.file->state.exchange(step.to);
        source.fileStateChanged(*step.file, before);
        source.updateData(nullptr);
        EXPECT_EQ(state(0), step.archives);
        EXPECT_EQ(state(1), step.pictures);
        EXPECT_EQ(state(5), step.yearAgo);
    }
    // stateChanges counts the reported changes, one per step.
    EXPECT_EQ(source.stateChanges(), 5u);

    // Rows bound elsewhere after the tally count their new files at the next refresh.
    auto four = file(1);
    // Rebinds Archives after the tally to a new category holding only four, which is ticked; one
    // is no longer in that row.
    source.data[0]->details[0]->categoryInfo = category("Archives", {four}, 5);
    // one goes from 0 to 1. The rebound Archives row reads only its own file, four. 1 Year Ago,
    // still taken from the tally, now has one and three ticked.
    const std::int64_t before = one->state.exchange(1);
    source.fileStateChanged(*one, before);
    source.updateData(nullptr);
    EXPECT_EQ(state(0), 1) << "counted anew: only the ticked file four";
    EXPECT_EQ(source.data[0]->details[0]->size, 5);
    EXPECT_EQ(state(5), 1) << "still counted from the tally: one and three ticked";
}

// An empty subclass that gives these tests their own fixture name.
class TypeOutlineTest : public ControlsTest {};

// The outline over the source: rows count the group rows, a click on a category row reports its
// row and the outline never selects; the chosen row's panel takes the selected colour.
TEST_F(TypeOutlineTest, ReportsCategoryRowsAndDrawsOnlyTheCurrentRowSelected) {
    // Runs once per look so that the selected and unselected colours are checked in both.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(look(dark).toStdString());
        setLook(dark);
        TypeDD source(30);
        kit::OutlineView outline;
        outline.addTableColumn({"type", 220});
        outline.setDataSource(&source);
        outline.setDelegate(&source);
        std::vector<int> reported;
        // Receives the flat outline row of a clicked category row.
        source.rowSelectAction = [&](int row) { reported.push_back(row); };
        place(outline, QRect(0, 0, 240, 460));
        outline.reloadData();
        // With all three groups expanded there are 3 group rows plus 12 detail rows, 15 in all.
        for (const auto& group : source.data) outline.expandItem(group, true);
        ASSERT_EQ(outline.numberOfRows(), 15);

        // Both calls return false: the category row is reported but not selected, and the group
        // row is neither reported nor selected.
        EXPECT_FALSE(outline.selectRow(2)) << "Pictures";
        EXPECT_FALSE(outline.selectRow(6)) << "the group By Date";
        EXPECT_EQ(reported, std::vector<int>{2});
        EXPECT_EQ(outline.selectedRow(), -1);

        QApplication::processEvents();
        for (int row = 0; row < 15; ++row) {
            auto* detail = qobject_cast<TypeDetailCellView*>(outline.view(0, row, false));
            auto* group = qobject_cast<TypeCellView*>(outline.view(0, row, false));
            // Group rows sit at 0, 6 and 11, because By Type has 5 rows, By Date 4 and By Size 3.
            EXPECT_EQ(group != nullptr, row == 0 || row == 6 || row == 11) << row;
            if (detail) {
                EXPECT_EQ(kit::layerOf(detail->backgroundView)->backgroundColor(),
                          UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")))
                    << "currentIndex 0 is a group row: no category is drawn selected (row " << row << ")";
            }
        }

        // Moves currentIndex to row 2, Pictures, and reloads so the cells redraw.
        source.currentIndex = 2;
        outline.reloadData();
        QApplication::processEvents();
        auto* pictures = qobject_cast<TypeDetailCellView*>(outline.view(0, 2, false));
        ASSERT_NE(pictures, nullptr);
        const QImage image = grab(QStringLiteral("TypeOutline-") + look(dark));
        const QColor selected = UIInfo::defaults().nsColor(QStringLiteral("CategoryRowSelectedBackgroundColor"));
        // Samples a point 4 px inside the Pictures cell, mapped into the fixture's backdrop,
        // against the selected colour with tolerance 2; row 3 must keep the window background.
        const QPoint inside = pictures->mapTo(&backdrop_, QPoint(4, 4));
        EXPECT_TRUE(screengrab::near(image.pixelColor(inside), selected, 2));
        const QPoint other = outline.view(0, 3, false)->mapTo(&backdrop_, QPoint(4, 4));
        EXPECT_TRUE(screengrab::near(image.pixelColor(other),
                                     UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")), 2));
        EXPECT_FALSE(screengrab::isOneFlatColour(image));
        // Detaches the source before it and the outline go out of scope.
        outline.setDataSource(nullptr);
        outline.setDelegate(nullptr);
    }
}
