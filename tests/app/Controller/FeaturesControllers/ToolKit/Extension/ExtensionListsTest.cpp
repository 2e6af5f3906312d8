/*
 * Tests the two list data sources of the extension screens. The category list sorts by title or
 * item count and keeps empty categories last. It dims empty rows and refuses to select them, and a
 * cell drawn again for a non-empty category is opaque. The detail list marks a switch off only for
 * items in a "Disabled" twin folder and tells its filter delegate after each reload whether it
 * holds rows. It re-sorts the rows it holds even on an empty reload. The table tests attach a list
 * to a kit::TableView, reload, show and pump before they read cells.
 */
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionCategoryDD.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionDetailDD.h"

#include "../../../../ScreenFixture.h"
#include "kit/TableView.h"

#include <QGraphicsOpacityEffect>

using kelvra::CategoryInformation;
using kelvra::FileInformation;
using kelvra::FileInformationPtr;

namespace {

// Builds a file record titled by the last path component and carrying the word "Start". Every item
// gets the same size (10) and a default date, so only a title sort can tell items apart.
FileInformationPtr item(const std::string& path) {
    const auto url = platform::foundation::URL::fileURL(path);
    return std::make_shared<FileInformation>(0, 0, 0, url.lastPathComponent(), "", 10, kelvra::Date{}, url, "", true,
                                             false, std::any(std::string("Start")), std::vector<FileInformationPtr>{},
                                             nullptr, 0, 0, nullptr);
}

// Makes a category with `items` children under /Library/x/. A count of 0 gives the empty case that
// every sort must put last.
QVCategoryModelPtr category(const std::string& title, int items) {
    std::vector<FileInformationPtr> children;
    for (int i = 0; i < items; ++i) children.push_back(item("/Library/x/" + title + std::to_string(i)));
    return std::make_shared<QVCategoryModel>(std::make_shared<CategoryInformation>(
        0, 0, title, "", 0, "", 1, std::vector<platform::foundation::URL>{}, children, nullptr, std::any(), 0, false));
}

// Row titles in list order, so a whole sort result compares with one vector.
std::vector<std::string> titles(const std::vector<QVCategoryModelPtr>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row->categoryInformation->title);
    return result;
}

// Reads 1.0 when no QGraphicsOpacityEffect is set, so an undimmed cell reads the same as one whose
// effect is at full opacity.
qreal opacityOf(QWidget* widget) {
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Keeps every state the detail list reports, in call order.
class Filtered : public FilterDataDelegate {
public:
    std::vector<bool> states;
    void filterDataHandler(bool state) override { states.push_back(state); }
};

class ExtensionListsTest : public ScreenFixture {};

}  // namespace

TEST_F(ExtensionListsTest, CategoriesSortByTitleOrItemCountWithEmptyOnesLast) {
    struct Case {
        const char* by;
        const char* with;
        std::vector<std::string> order;
    };
    // The inputs are "Spotlight Plugins" with 2 items, "Internet Plugins" with 0 and "Safari
    // Extensions" with 3. "Name"/"Ascending" puts "Safari…" before "Spotlight…".
    // "size"/"Descending" puts the 3-item category first, so a lowercase key still sorts.
    // "ascending" in lowercase does not give the ascending title order. The empty category comes
    // last in every case.
    for (const auto& c : std::vector<Case>{
             {"Name", "Ascending", {"Safari Extensions", "Spotlight Plugins", "Internet Plugins"}},
             {"name", "Descending", {"Spotlight Plugins", "Safari Extensions", "Internet Plugins"}},
             {"NAME", "ascending", {"Spotlight Plugins", "Safari Extensions", "Internet Plugins"}},
             {"Size", "Ascending", {"Spotlight Plugins", "Safari Extensions", "Internet Plugins"}},
             {"size", "Descending", {"Safari Extensions", "Spotlight Plugins", "Internet Plugins"}},
             {"Date", "Descending", {"Safari Extensions", "Spotlight Plugins", "Internet Plugins"}},  // order kept
         }) {
        SCOPED_TRACE(std::string(c.by) + " " + c.with);
        ExtensionCategoryDD list({}, 46, {});
        list.reloadData({category("Spotlight Plugins", 2), category("Internet Plugins", 0), category("Safari Extensions", 3)});
        list.sort(QString::fromLatin1(c.by), QString::fromLatin1(c.with));
        EXPECT_EQ(titles(list.data), c.order);
    }
    // A reload with an empty vector replaces what the category list held rather than keeping it.
    ExtensionCategoryDD list({category("A", 1)}, 46, {});
    list.reloadData({});
    EXPECT_TRUE(list.data.empty());
}

TEST_F(ExtensionListsTest, AnEmptyCategoryIsDimmedAndNeverChosenAndAReusedCellComesBack) {
    std::vector<int> chosen;
    ExtensionCategoryDD list({}, 46, [&](int row) { chosen.push_back(row); });
    kit::TableView table;
    table.addTableColumn({QStringLiteral("main"), 220, 10, false});
    table.resize(220, 200);
    list.attach(table);
    list.reloadData({category("Internet Plugins", 0)});
    table.reloadData();
    table.show();
    pump();
    auto* cell = qobject_cast<ExtensionCategoryCellView*>(table.view(0, 0, false));
    ASSERT_NE(cell, nullptr);
    // The empty category is drawn at 0.7 opacity, and selectRow refuses it, so the choose callback
    // never fires.
    EXPECT_DOUBLE_EQ(opacityOf(cell), 0.7);
    EXPECT_FALSE(table.selectRow(0));
    EXPECT_TRUE(chosen.empty());

    // Reloading the same table with a non-empty category must clear the dimming on the row 0 cell
    // and allow selection, which reports row 0.
    list.reloadData({category("Spotlight Plugins", 2)});
    table.reloadData();
    pump();
    auto* reused = qobject_cast<ExtensionCategoryCellView*>(table.view(0, 0, false));
    ASSERT_NE(reused, nullptr);
    EXPECT_DOUBLE_EQ(opacityOf(reused), 1.0);
    EXPECT_TRUE(table.selectRow(0));
    EXPECT_EQ(chosen, std::vector<int>{0});
    // The icon name is the title with its space removed.
    EXPECT_EQ(reused->iconString, QStringLiteral("SpotlightPlugins"));
}

TEST_F(ExtensionListsTest, ASwitchIsOffExactlyInADisabledTwinAndAnEmptyReloadRefreshes) {
    struct Case {
        const char* path;
        bool on;
    };
    // Each pair is the same bundle in a kind's folder and in that folder's " Disabled" twin. Only
    // the twin reads as switched off.
    for (const auto& c : std::vector<Case>{{"/Library/Spotlight/A.mdimporter", true},
                                           {"/Library/Spotlight Disabled/A.mdimporter", false},
                                           {"/Library/PreferencePanes/B.prefPane", true},
                                           {"/Library/PreferencePanes Disabled/B.prefPane", false},
                                           {"/Library/Internet Plug-Ins/C.plugin", true},
                                           {"/Library/Internet Plug-Ins Disabled/C.plugin", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(!ExtensionDetailDD::isSwitchedOff(item(c.path)), c.on);
    }

    Filtered filtered;
    ExtensionDetailDD list({}, 46, &filtered, {});
    // Even an empty reload with no rows notifies the delegate, with false.
    list.reloadData({});
    EXPECT_EQ(filtered.states, std::vector<bool>{false});
    // Input order is a (disabled), C, b.
    list.reloadData({item("/Library/Spotlight Disabled/a.mdimporter"), item("/Library/Spotlight/C.mdimporter"),
                     item("/Library/Spotlight/b.mdimporter")});
    const auto names = [&] {
        std::vector<std::string> result;
        for (const auto& entry : list.filteredData) result.push_back(entry->title);
        return result;
    };
    // The default order is ascending by title with uppercase 'C' before lowercase 'a'. An empty
    // reload then re-sorts the held rows by the changed direction or key.
    EXPECT_EQ(names(), (std::vector<std::string>{"C.mdimporter", "a.mdimporter", "b.mdimporter"}));
    list.sortDirection = QStringLiteral("Descending");
    list.reloadData({});
    EXPECT_EQ(names(), (std::vector<std::string>{"b.mdimporter", "a.mdimporter", "C.mdimporter"}));
    list.sortBy = QStringLiteral("Size");
    list.reloadData({});
    // Size is equal for all three items, so the order falls back to the input order: a, C, b.
    EXPECT_EQ(names(), (std::vector<std::string>{"a.mdimporter", "C.mdimporter", "b.mdimporter"}))
        << "another key keeps the engine's order";
    // One state per reload: false while empty, then true for each of the three reloads that held
    // rows.
    EXPECT_EQ(filtered.states, (std::vector<bool>{false, true, true, true}));

    kit::TableView table;
    table.addTableColumn({QStringLiteral("main"), 440, 10, false});
    table.resize(440, 200);
    list.attach(table);
    table.reloadData();
    table.show();
    pump();
    // After the size sort, row 0 is the disabled "a.mdimporter", so only its switch is off. No row
    // shows the open button.
    for (int row = 0; row < 3; ++row) {
        auto* cell = qobject_cast<ExtensionDetailCellView*>(table.view(0, row, false));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->switchView->status(), row != 0) << row;
        EXPECT_FALSE(cell->openBtn->isVisible());
    }
}
