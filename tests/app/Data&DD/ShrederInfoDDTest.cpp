/*
 * Tests ShrederInfoDD, the source behind the shredder list, using real files written into the
 * fixture's temporary folder so that sizes come from disk. The first test drives sort() through
 * keys, directions and repeated calls, and checks what reloadData reports to the
 * FilterDataDelegate. The second binds the source to a kit::TableView and checks each
 * ShrederTableCellView's size text, alpha, current-row status, theme-dependent path colour and
 * check-button callback.
 */
#include "Data&DD/ShrederInfoDD.h"
#include "LookForTests.h"

#include "../ScreenFixture.h"
#include "Util/UIInfo.h"

#include <filesystem>
#include <fstream>

using platform::foundation::URL;

namespace {

class RecordingFilter : public FilterDataDelegate {
public:
    void filterDataHandler(bool state) override { states.push_back(state); }
    std::vector<bool> states;
};

class ShrederInfoDDTest : public ScreenFixture {
protected:
    // Writes bytes copies of 'x' to a file called name, so the model's size is exactly bytes; the
    // test expects the title to be the file name.
    ShredModelPtr item(const std::string& name, std::size_t bytes) {
        const auto path = temp_.path() / name;
        std::ofstream(path) << std::string(bytes, 'x');
        return std::make_shared<ShredModel>(URL::fileURL(path.string()));
    }
    static std::vector<std::string> titles(const ShrederInfoDD& dd) {
        std::vector<std::string> result;
        for (const auto& entry : dd.data) result.push_back(entry->title);
        return result;
    }
};

}  // namespace

TEST_F(ShrederInfoDDTest, SortKeysDirectionsAndReloadReports) {
    RecordingFilter filter;
    ShrederInfoDD dd({}, {}, &filter);
    const auto zed = item("Zed", 5);
    const auto apple = item("apple", 50);
    const auto tie = item("tie", 5);
    // Reload orders titles by plain code-point comparison, so the capital "Zed" comes before the
    // lowercase names.
    dd.reloadData({apple, tie, zed});
    EXPECT_EQ(titles(dd), (std::vector<std::string>{"Zed", "apple", "tie"})) << "code points: capitals first";
    struct Case {
        QString key;
        QString direction;
        std::vector<std::string> order;
    };
    // The key matches ignoring case but the direction does not, so lowercase "ascending" sorts
    // downward. Zed and tie are both 5 bytes, so ascending size keeps tie before Zed from the
    // previous order.
    for (const Case& c : {Case{"NAME", "Descending", {"tie", "apple", "Zed"}},
                          Case{"size", "Ascending", {"tie", "Zed", "apple"}},  // equal sizes keep their order
                          Case{"Size", "ascending", {"apple", "tie", "Zed"}},  // only "Ascending" increases
                          Case{"Date", "Ascending", {"apple", "tie", "Zed"}}}) {
        SCOPED_TRACE(c.key.toStdString() + " " + c.direction.toStdString());
        dd.sort(c.key, c.direction);
        EXPECT_EQ(titles(dd), c.order);
        // sort stores the key exactly as given, case included.
        EXPECT_EQ(dd.sortBy, c.key);
    }
    // The same key flips the direction; a new key keeps it.
    dd.sort(QStringLiteral("Name"), QStringLiteral("Ascending"));
    // A call with no direction, on the key already in sortBy, flips Ascending to Descending.
    dd.sort(QStringLiteral("Name"));
    EXPECT_EQ(dd.sortDirection, QStringLiteral("Descending"));
    // A new key keeps Descending, so sizes run 50, 5, 5, with the tied pair in its prior order.
    dd.sort(QStringLiteral("Size"));
    EXPECT_EQ(dd.sortDirection, QStringLiteral("Descending"));
    EXPECT_EQ(titles(dd), (std::vector<std::string>{"apple", "tie", "Zed"}));

    // The empty reload reports false after the first reload's true, and the sort calls in between
    // add nothing, so the filter hears true then false.
    dd.reloadData({});
    EXPECT_EQ(filter.states, (std::vector<bool>{true, false}));
}

TEST_F(ShrederInfoDDTest, RowsShowTheirResultAndTheSelectedLookFollowsTheTheme) {
    RecordingFilter filter;
    int selected = -1;
    ShrederInfoDD dd({}, [&](int row) { selected = row; }, &filter);
    const auto done = item("done", 10);
    const auto failed = item("failed", 20);
    const auto waiting = item("waiting", 1500);
    // shredState 0 and 3 are expected to render as "Clean" and "Error"; waiting keeps its default
    // state and shows its size.
    done->shredState = 0;
    failed->shredState = 3;
    dd.reloadData({done, failed, waiting});
    kit::TableView table;
    table.addTableColumn(kit::TableColumn{QStringLiteral("item"), 100});
    table.resize(600, 200);
    table.setDataSource(&dd);
    table.setDelegate(&dd);
    table.reloadData();
    table.show();
    pump();
    const auto cellAt = [&](int row) { return qobject_cast<ShrederTableCellView*>(table.view(0, row, true)); };
    struct Case {
        int row;
        QString size;
        qreal alpha;
    };
    for (const Case& c : {Case{0, QStringLiteral("Clean"), 0.7}, Case{1, QStringLiteral("Error"), 0.7},
                          Case{2, QStringLiteral("2 KB"), 1.0}}) {
        SCOPED_TRACE(c.row);
        ShrederTableCellView* cell = cellAt(c.row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->sizeLabel->stringValue(), c.size);
        EXPECT_DOUBLE_EQ(cell->alphaValue(), c.alpha);
        // Before any selection, status() is true only for row 0.
        EXPECT_EQ(cell->status(), c.row == 0) << "row 0 is current before any selection";
    }
    // selectRow succeeds and the callback receives the same row index.
    EXPECT_TRUE(table.selectRow(2));
    EXPECT_EQ(selected, 2);

    // Selected in the dark look: only the background changes.
    useLook(true);
    // In the dark look, setting status leaves the path label's attributed text exactly as it was.
    ShrederTableCellView* cell = cellAt(2);
    cell->setStatus(false);
    const auto before = cell->pathLabel->attributedStringValue();
    cell->setStatus(true);
    EXPECT_EQ(cell->pathLabel->attributedStringValue(), before);
    useLook(false);
    // In the light look, the selected path's first run takes MainTextHoverColor from the style
    // table.
    cell->setStatus(true);
    const auto& runs = cell->pathLabel->attributedStringValue().runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(screengrab::near(runs.front().attributes.foregroundColor.value_or(QColor()),
                                 UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor"))));

    // Clicks without operations do nothing; with them, the button is the sender.
    QObject* sender = nullptr;
    // With checkAction null, the click handler must return without calling anything.
    cell->checkAction = nullptr;
    cell->checkButtonClicked();
    cell->checkAction = [&](QObject* s) { sender = s; };
    // click() goes through the button's signal, and checkAction receives the button itself as the
    // sender.
    cell->checkButton->click();
    EXPECT_EQ(sender, cell->checkButton.data());
}
