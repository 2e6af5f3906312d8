/*
 * Tests the category and detail list data sources. It covers sorting, reloading, filtering and
 * child handling in CategoryInfoDD and DetailInfoDD, how their cells draw in a table or outline
 * view, and two category list variants. Helpers build FileInformation and category records in
 * which only the title, size, state, finderID or children vary. attach wires a one-column table to
 * a list as both data source and delegate. The last test runs a real directory walk with the
 * system cache filter over a temporary tree, feeds the records to DetailInfoDD, and checks screen
 * grabs in the light and dark looks.
 */
#include "../View/ControlsFixture.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "Data&DD/CategoryInfoDD.h"
#include "Data&DD/DetailInfoDD.h"
#include "Data&DD/ToolkitCategoryInfoDD.h"
#include "Data&DD/UninstallerInfoDD.h"
#include "Util/SwitchLanguageUtil.h"
#include "View/MyOutlineView.h"
#include "engine/core/DirectoryWalk.h"
#include "engine/junk/SystemScanService.h"
#include "kit/TableView.h"
#include "threading/SerialGCDService.h"

using kelvra::FileInformationPtr;

namespace {

// Builds a file record under /tmp named after its title; every argument besides title, size, state
// and children is fixed.
FileInformationPtr file(const std::string& title, std::int64_t size, std::int64_t state = 0,
                        std::vector<FileInformationPtr> children = {}) {
    return std::make_shared<kelvra::FileInformation>(state, 1, 0, title, "", size, kelvra::Date{},
                                                     platform::foundation::URL::fileURL("/tmp/" + title), "", true,
                                                     false, std::any{}, std::move(children), nullptr, 0, 0, nullptr);
}

// Wraps a CategoryInformation with the given title, size and finderID in a row model; the tests
// use size 0 to mark an empty category.
QVCategoryModelPtr category(const std::string& title, std::int64_t size, std::int64_t finderID = 1) {
    auto info = std::make_shared<kelvra::CategoryInformation>(
        1, finderID, title, "", size, "", 0, std::vector<platform::foundation::URL>{}, std::vector<FileInformationPtr>{},
        nullptr, std::any{}, 0, false);
    return std::make_shared<QVCategoryModel>(info);
}

// Reduces rows to their titles so a whole order can be checked in one assertion.
std::vector<std::string> titles(const std::vector<QVCategoryModelPtr>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row->categoryInformation->title);
    return out;
}

std::vector<std::string> titles(const std::vector<FileInformationPtr>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row->title);
    return out;
}

// One column the cells fill, the list as its data source and delegate.
void attach(kit::TableView& table, CategoryInfoDD& list) {
    table.addTableColumn({"category", 258});
    table.setDataSource(&list);
    table.setDelegate(&list);
}

// Records every state DetailInfoDD passes to filterDataHandler, in call order.
struct FilterRecorder : FilterDataDelegate {
    std::vector<bool> told;
    void filterDataHandler(bool state) override { told.push_back(state); }
};

}  // namespace

// Empty categories always end up after the others. Name compares bytes, so Z sorts before a.
// Lowercase name ascending gives the reverse order, including the two empties. An unrecognised key
// such as Date keeps the input order, with the empties moved last.
TEST(CategoryInfoDD, SortsAndReloadsWithEmptyCategoriesLast) {
    struct Case {
        QString by, with;
        std::vector<std::string> order;
    };
    for (const auto& c : std::vector<Case>{
             {"Size", "Descending", {"b", "Z", "a", "e1", "e2"}},
             {"size", "Ascending", {"a", "Z", "b", "e1", "e2"}},
             {"Name", "Ascending", {"Z", "a", "b", "e1", "e2"}},
             {"name", "ascending", {"b", "a", "Z", "e2", "e1"}},
             {"Date", "Ascending", {"a", "b", "Z", "e1", "e2"}},
         }) {
        SCOPED_TRACE((c.by + " " + c.with).toStdString());
        CategoryInfoDD list({category("a", 10), category("e1", 0), category("b", 300), category("e2", 0),
                             category("Z", 20)},
                            46, {});
        list.sort(c.by, c.with);
        EXPECT_EQ(titles(list.data), c.order);
    }

    // reloadData drops size-0 categories and orders the rest by size, largest first, keeping input
    // order among equal sizes. An empty list leaves the rows untouched, but a list of only empty
    // categories clears them.
    CategoryInfoDD list({}, 46, {});
    list.reloadData({category("a", 10), category("gone", 0), category("b", 10), category("c", 30)});
    EXPECT_EQ(titles(list.data), (std::vector<std::string>{"c", "a", "b"})) << "equal sizes keep their order";
    list.reloadData({});
    EXPECT_EQ(titles(list.data), (std::vector<std::string>{"c", "a", "b"})) << "an empty reload keeps the rows";
    list.reloadData({category("only empty", 0)});
    EXPECT_TRUE(list.data.empty());
    list.reloadData({category("x", 5)});
    // eraseData empties the rows whatever they held.
    list.eraseData();
    EXPECT_TRUE(list.data.empty());
}

// A loading row shows the spinner, is disabled, hides its size and keeps the normal icon even as
// the current row. A row whose size fell to 0 after reload is dimmed to alpha 0.4, has its state
// reset to 0 and shows an unchecked box.
TEST_F(ControlsTest, CategoryListDrawsLoadingEmptyAndSelectedRows) {
    std::vector<int> clicked;
    CategoryInfoDD list({}, 46, [&](int row) { clicked.push_back(row); });
    auto loading = category("System Log", 50, 1);
    loading->isLoading = true;
    auto emptied = category("User Cache", 40, 2);
    auto plain = category("Trash", 30, 3);
    list.reloadData({loading, emptied, plain});
    emptied->categoryInformation->size = 0;  // dropped to 0 while listed
    list.currentIndex = 0;

    kit::TableView table;
    attach(table, list);
    place(table, QRect(0, 0, 260, 160));
    table.reloadData();
    // The short wait lets queued layout and painting finish before the cells are inspected.
    QTest::qWait(20);

    auto* first = qobject_cast<CategoryInfoCellView*>(table.view(0, 0, false));
    auto* second = qobject_cast<CategoryInfoCellView*>(table.view(0, 1, false));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isProcessing);
    EXPECT_FALSE(first->isEnabled);
    EXPECT_FALSE(first->categorySize->isVisible());
    EXPECT_EQ(first->categoryIcon->image().name(), "SystemLog") << "loading: the rest look even as current row";
    EXPECT_DOUBLE_EQ(second->alphaValue(), 0.4);
    EXPECT_EQ(emptied->categoryInformation->state, 0);
    EXPECT_EQ(second->checkButton->image().name(), "UncheckUnselect");

    // Selecting the loading row reports nothing, selecting the emptied row reports row 1, and
    // afterwards no row stays selected.
    table.selectRow(0);
    table.selectRow(1);
    EXPECT_EQ(clicked, std::vector<int>{1}) << "loading rows ignore clicks; an emptied row still selects";
    EXPECT_EQ(table.selectedRow(), -1);
}

TEST_F(ControlsTest, VariantsFillTheirRowsFromTheRecord) {
    testsupport::TempDir config;
    // Points the config home at a temporary folder so the language set here stays inside this
    // test.
    testsupport::ScopedEnv home("XDG_CONFIG_HOME", config.path().string());
    ASSERT_TRUE(SwitchLanguageUtil::setUserLanguage("fr"));
    UninstallerInfoDD apps({}, 46, {});
    auto live = category("Select All", 10, 1);  // a name the table translates stays as it is
    auto empty = category("Empty App", 10, 2);
    apps.data = {live, empty};
    empty->categoryInformation->size = 0;
    kit::TableView table;
    attach(table, apps);
    place(table, QRect(0, 0, 260, 120));
    table.reloadData();
    auto* first = qobject_cast<CategoryInfoCellView*>(table.view(0, 0, false));
    auto* second = qobject_cast<CategoryInfoCellView*>(table.view(0, 1, false));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->categoryTitle->stringValue(), "Select All");
    EXPECT_DOUBLE_EQ(first->alphaValue(), 1.0);
    EXPECT_FALSE(second->isEnabled);
    EXPECT_DOUBLE_EQ(second->alphaValue(), 0.4);

    // The same table and column are rebound to a toolkit list. Its row ignores isLoading, keeps
    // its size visible, and uses the toolkit panel background name.
    ToolkitCategoryInfoDD pictures({}, 46, {});
    auto loading = category("Pictures", 10, 3);
    loading->isLoading = true;
    pictures.data = {loading};
    table.setDataSource(&pictures);
    table.setDelegate(&pictures);  // same column
    table.reloadData();
    auto* row = qobject_cast<CategoryInfoCellView*>(table.view(0, 0, false));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->isProcessing) << "a toolkit row never shows the spinner";
    EXPECT_TRUE(row->categorySize->isVisibleTo(row));
    EXPECT_EQ(row->normalBackGroundColor, "ToolKitPanelBackgroundColor");
}

// reloadData drops zero-size records, including a zero-size parent that has children, and sorts by
// size, largest first. The recorder is told true once rows exist.
TEST(DetailInfoDD, FiltersSortsAndHidesChildren) {
    FilterRecorder recorder;
    DetailInfoDD list({}, 46, &recorder, nullptr);
    const auto nested = file("Folder", 500, 0, {file("first", 1, 0), file("hidden", 1, -2), file("third", 1, 1)});
    const auto onlyHidden = file("onlyHidden", 50, 0, {file("h", 1, -2)});
    const auto emptyParent = file("zeroParent", 0, 0, {file("c", 1)});
    list.reloadData({file("a.txt", 10), file("Zeta", 2'000'000), nested, file("été.log", 1'000), onlyHidden,
                     emptyParent, file("zero", 0)});
    EXPECT_EQ(titles(list.filteredData),
              (std::vector<std::string>{"Zeta", "été.log", "Folder", "onlyHidden", "a.txt"}));
    EXPECT_EQ(recorder.told, std::vector<bool>{true});

    kit::OutlineView outline;
    // Children with state -2 are hidden. Folder has three children and one is hidden, so two
    // remain, and index 1 is third.
    EXPECT_EQ(list.numberOfChildren(outline, DetailInfoDD::itemOf(nested)), 2);
    EXPECT_EQ(DetailInfoDD::recordOf(list.child(outline, 1, DetailInfoDD::itemOf(nested)))->title, "third");
    EXPECT_TRUE(list.isItemExpandable(outline, DetailInfoDD::itemOf(nested)));
    // A parent whose children are all hidden is not expandable, and neither is a zero-size parent.
    EXPECT_FALSE(list.isItemExpandable(outline, DetailInfoDD::itemOf(onlyHidden)));
    EXPECT_FALSE(list.isItemExpandable(outline, DetailInfoDD::itemOf(emptyParent)));

    // The uppercase key still sorts by name. Byte order puts capitalised titles first, and été.log
    // last because its first byte lies above ASCII.
    list.sortData("Ascending", "NAME");
    EXPECT_EQ(titles(list.filteredData), (std::vector<std::string>{"Folder", "Zeta", "a.txt", "onlyHidden", "été.log"}));
    list.sortData("Ascending", "date");
    // sortBy keeps the key exactly as it was passed.
    EXPECT_EQ(list.sortBy, "date");

    // The keyword is matched against top-level titles only.
    list.filterData("third");
    EXPECT_TRUE(list.filteredData.empty()) << "a matching child does not keep its parent";
    // The keyword stays across categories, matches case-insensitively, non-ASCII letters included.
    list.filterData("ÉTÉ");
    EXPECT_EQ(titles(list.filteredData), std::vector<std::string>{"été.log"});
    list.sortData("Descending", "Size");
    // The reload keeps the ÉTÉ keyword and the descending size order: other is dropped, and zété
    // (7) comes before Été-2.log (5).
    list.reloadData({file("Été-2.log", 5), file("other", 9), file("zété", 7)});
    EXPECT_EQ(titles(list.filteredData), (std::vector<std::string>{"zété", "Été-2.log"}));
    // A reload with the second argument true clears the rows and tells the recorder false.
    list.reloadData({}, true);
    EXPECT_TRUE(list.filteredData.empty());
    EXPECT_EQ(recorder.told.back(), false);
}

TEST(DetailInfoDD, ComposedAndDecomposedTitlesSortAsOne) {
    DetailInfoDD list({}, 46, nullptr, nullptr);
    const std::string composed = "\xC3\xA9t\xC3\xA9";       // été
    const std::string decomposed = "e\xCC\x81te\xCC\x81";   // e + combining acute
    list.reloadData({file(decomposed, 3), file("f", 1), file(composed, 2), file("e", 4)});
    list.sortData("Ascending", "name");
    EXPECT_EQ(titles(list.filteredData), (std::vector<std::string>{"e", "f", decomposed, composed}))
        << "equal after normalisation: stored order kept";
}

namespace {

// A folder's entries as the system junk scan lists a cache folder: each entry once, a folder with
// its whole size and no children.
std::vector<FileInformationPtr> walkLikeSystemJunk(const std::filesystem::path& dir) {
    using platform::foundation::URL;
    const std::vector<URL> roots{URL::fileURL(dir.string(), true)};
    auto feature = std::make_shared<kelvra::FeatureInformation>(1001, 0, "", "lists", "",
                                                                std::vector<kelvra::CategoryInformationPtr>{}, nullptr,
                                                                std::any());
    auto category = std::make_shared<kelvra::CategoryInformation>(0, 0, "lists", "", 0, "", 1, roots,
                                                                  std::vector<FileInformationPtr>{}, feature,
                                                                  std::any(), 0, false);
    // The walk gets its own serial queue; the completion below runs through it.
    auto queue = std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    const kelvra::URLResourceKeySet keys{kelvra::URLResourceKey::LocalizedName, kelvra::URLResourceKey::FileSize,
                                         kelvra::URLResourceKey::EffectiveIcon, kelvra::URLResourceKey::IsDirectory,
                                         kelvra::URLResourceKey::IsPackage};
    // Atomic because the completion handler may set the flag on the queue's thread while the test
    // thread polls it.
    std::atomic<bool> finished{false};
    std::vector<FileInformationPtr> records;
    // Progress callbacks are ignored. The completion flattens every URL's record list into one
    // vector and then raises the flag.
    kelvra::DirectoryWalk::getListFromUrls(
        feature, roots, 0, keys, platform::foundation::EnumerationOptions::None, feature->finderID,
        [](const std::string&, std::int64_t) {}, [](float) {}, &kelvra::SystemScanService::systemCacheFilter,
        [&](kelvra::DirectoryWalk::RecordsMap recordMap, kelvra::DirectoryWalk::TotalsMap) {
            for (auto& [url, list] : recordMap) records.insert(records.end(), list.begin(), list.end());
            finished.store(true);
        },
        queue, category, true);
    // Pumps events for up to ten seconds waiting for the walk to finish; a timeout fails the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 10000));
    return records;
}

// Counts the pixels in area, both edges included, whose colour is not within tolerance 6 of the
// background.
int nonBackgroundPixels(const QImage& image, const QRect& area, const QColor& background) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += screengrab::near(image.pixelColor(x, y), background, 6) ? 0 : 1;
    return count;
}

}  // namespace

// Builds a tree with distinct file sizes written as runs of x, a Folder holding one file, an empty
// file, a name with markup characters, a very long name, and a PNG image.
TEST_F(ControlsTest, ListsDrawTheCurrentRowsAndFileRowsInBothLooks) {
    testsupport::TempDir tree;
    const auto path = [&](const std::string& name) { return (tree.path() / name).string(); };
    std::filesystem::create_directories(path("Folder"));
    // Distinct sizes give the size sort one order; the folder's is its content's.
    const std::vector<std::pair<std::string, int>> files{
        {"Folder/inner.txt", 40}, {"report.pdf", 800}, {"notes.txt", 700}, {"empty.txt", 0}, {"<b>x.txt", 600},
        {"a-very-long-file-name-that-goes-on-and-on-until-it-cannot-fit-anywhere.log", 500}};
    for (const auto& [name, size] : files) std::ofstream(path(name)) << std::string(static_cast<std::size_t>(size), 'x');
    QImage(64, 64, QImage::Format_RGB32).save(QString::fromStdString(path("photo.png")));
    // The top-level walk lists Folder with no children, so a second walk over the folder fills
    // them in for the outline to expand.
    std::vector<FileInformationPtr> records = walkLikeSystemJunk(tree.path());
    const auto folderIt = std::find_if(records.begin(), records.end(), [](const auto& r) { return r->title == "Folder"; });
    ASSERT_NE(folderIt, records.end());
    const FileInformationPtr folder = *folderIt;
    folder->childrens = walkLikeSystemJunk(tree.path() / "Folder");
    ASSERT_EQ(titles(folder->childrens), std::vector<std::string>{"inner.txt"});
    // Everything below runs once in the light look and once in the dark look.
    for (const bool dark : {false, true}) {
        setLook(dark);
        CategoryInfoDD categories({}, 46, {});
        categories.reloadData(
            {category("User Cache Files", 300, 1), category("System Log Files", 200, 2), category("Trash", 100, 3)});
        // Marks the second row as the current one.
        categories.currentIndex = 1;
        kit::TableView table;
        attach(table, categories);
        place(table, QRect(0, 0, 260, 150));
        table.reloadData();
        QTest::qWait(20);
        QImage image = screengrab::grab(table, "app_tests/lists", "CategoryInfoDD-" + look(dark) + "-second-current");
        const QColor selected = UIInfo::defaults().nsColor("CategoryRowSelectedBackgroundColor");
        const QColor rest = UIInfo::defaults().nsColor("MainWindowBackgroundColor");
        // y = 46 + 3 falls inside the second 46-pixel row, which must use the selected background,
        // while y = 3 in the first row shows the window background.
        EXPECT_TRUE(screengrab::near(image.pixelColor(120, 46 + 3), selected, 2));
        EXPECT_TRUE(screengrab::near(image.pixelColor(120, 3), rest, 2));
        for (int row = 0; row < 3; ++row) {
            auto* cell = qobject_cast<CategoryInfoCellView*>(table.view(0, row, false));
            ASSERT_TRUE(cell);
            EXPECT_FALSE(cell->categoryIcon->image().isNull()) << "shipped artwork for " << row;
        }

        FilterRecorder recorder;
        DetailInfoDD details({}, 46, &recorder, nullptr);
        details.reloadData(records);
        // Largest first; the walk lists no empty file.
        ASSERT_EQ(titles(details.filteredData),
                  (std::vector<std::string>{"report.pdf", "notes.txt", "<b>x.txt",
                                            "a-very-long-file-name-that-goes-on-and-on-until-it-cannot-fit-anywhere.log",
                                            "photo.png", "Folder"}));
        MyOutlineView outline;
        outline.addTableColumn({"detail", 420});
        outline.setDataSource(&details);
        outline.setDelegate(&details);
        place(outline, QRect(0, 0, 440, 46 * 8));
        outline.reloadData();
        // Expanding Folder adds inner.txt as a row, so the loop below also checks a child cell.
        outline.expandItem(DetailInfoDD::itemOf(folder));
        QTest::qWait(20);
        image = screengrab::grab(outline, "app_tests/lists", "DetailInfoDD-" + look(dark) + "-folder-expanded");
        for (int row = 0; row < outline.numberOfRows(); ++row) {
            auto* cell = qobject_cast<DetailInfoCellView*>(outline.view(0, row, false));
            ASSERT_TRUE(cell) << row;
            const QRect icon = cell->typeIcon->geometry().translated(cell->mapTo(&outline, QPoint(0, 0)));
            // More than 20 pixels differing from the background inside the icon's rectangle means
            // an icon was drawn.
            EXPECT_GT(nonBackgroundPixels(image, icon, rest), 20) << "row " << row << " has an icon";
            if (cell->info->title == "<b>x.txt") {
                // The markup-like title is shown literally, not interpreted as rich text.
                EXPECT_EQ(cell->nameLabel->displayedString().string(), "<b>x.txt");
            }
            if (cell->info->title.starts_with("a-very-long")) {
                // The long name is elided in the middle: its start and its .log ending stay,
                // joined by an ellipsis character.
                const QString shown = cell->nameLabel->displayedString().string();
                EXPECT_TRUE(shown.startsWith("a-very") && shown.endsWith(".log") && shown.contains(QChar(0x2026)));
            }
        }
    }
}
