/*
 * Tests the two data sources behind the privacy screen: PrivacyCategoryInfoDD feeding a
 * kit::TableView of browsers, and PrivacyDetailInfoDD feeding either no view or a MyOutlineView of
 * kinds and their records. The helpers build FileInformation leaves that carry a URL, kinds that
 * own records as children, and CategoryInformation browsers wrapped in QVCategoryModel. Each test
 * fills a source through reloadData, attaches it as both data source and delegate of a view where
 * one is used, and then reads the cells or filteredData back. FilterRecorder keeps every
 * filterDataHandler report so each reload's single report can be compared.
 */
#include "../View/ControlsFixture.h"

#include "Data&DD/PrivacyCategoryInfoDD.h"
#include "Data&DD/PrivacyDetailInfoDD.h"
#include "engine/core/SuperScanService.h"
#include "View/MyOutlineView.h"
#include "kit/TableView.h"

#include <filesystem>
#include <fstream>

using kelvra::FileInformationPtr;

namespace {

// Builds a leaf record: a FileInformation with no children whose URL defaults to the scan
// service's default URL, with every other positional argument fixed.
FileInformationPtr record(const std::string& title, platform::foundation::URL url = kelvra::SuperScanService::defaultURL()) {
    return std::make_shared<kelvra::FileInformation>(0, 0, 0, title, "", 0, kelvra::Date{}, std::move(url), "", true,
                                                     false, std::any{}, std::vector<FileInformationPtr>{}, nullptr, 3, 0,
                                                     nullptr);
}

// Builds a kind: a FileInformation with an empty URL that owns the given records as its children.
FileInformationPtr kind(const std::string& title, std::vector<FileInformationPtr> records) {
    return std::make_shared<kelvra::FileInformation>(0, 0, 0, title, "", 0, kelvra::Date{},
                                                     platform::foundation::URL(), "", true, false, std::any{},
                                                     std::move(records), nullptr, 3, 0, nullptr);
}

// Names the records "<title> record 0", "<title> record 1" and so on, so a kind of count n has
// exactly n children and count 0 gives an empty kind.
FileInformationPtr kindOf(const std::string& title, std::size_t count) {
    std::vector<FileInformationPtr> records;
    for (std::size_t i = 0; i < count; ++i) records.push_back(record(title + " record " + std::to_string(i)));
    return kind(title, std::move(records));
}

// state defaults to 1 (ticked), and records goes into the CategoryInformation slot that the table
// is expected to render as "<n> Items".
QVCategoryModelPtr browser(const std::string& title, std::int64_t records, std::int64_t state = 1) {
    auto info = std::make_shared<kelvra::CategoryInformation>(
        state, 0, title, "", records, "", 0, std::vector<platform::foundation::URL>{}, std::vector<FileInformationPtr>{},
        nullptr, std::any{}, 0, false);
    return std::make_shared<QVCategoryModel>(info);
}

std::vector<std::string> titles(const std::vector<FileInformationPtr>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row->title);
    return out;
}

// Appends each report in order, so one reload must leave exactly one entry.
struct FilterRecorder : FilterDataDelegate {
    std::vector<bool> told;
    void filterDataHandler(bool state) override { told.push_back(state); }
};

}  // namespace

TEST_F(ControlsTest, PrivacyBrowserRowsShowRecordCountsAndTheirBadges) {
    std::vector<int> clicked;
    // The callback collects each row a selection reports; 46 is passed as the row height.
    PrivacyCategoryInfoDD list({}, 46, [&](int row) { clicked.push_back(row); });
    auto chrome = browser("Chrome", 1000);
    auto safari = browser("Safari", 1);
    auto other = browser("Recent Item", 2);
    // Passed out of order; the source is expected to sort by record count, highest first.
    list.reloadData({safari, chrome, other});
    ASSERT_EQ(list.data.size(), 3u);
    EXPECT_EQ(list.data[0], chrome) << "most records first";
    auto emptied = browser("Firefox", 0, 1);
    // Pushed after reloadData, so it skips the sort and lands last, at row 3.
    list.data.push_back(emptied);  // a browser whose records were all cleaned since the reload

    kit::TableView table;
    table.addTableColumn({"category", 258});
    table.setDataSource(&list);
    table.setDelegate(&list);
    place(table, QRect(0, 0, 260, 200));
    table.reloadData();
    struct Row {
        const char* size;
        const char* icon;
        qreal alpha;
    };
    // Expected order after the sort is 1000, 2, 1, then the appended 0. "Recent Item" gets the
    // generic "browser" image, and only the zero row is dimmed to 0.4.
    const std::vector<Row> rows{{"1000 Items", "chrome", 1.0}, {"2 Items", "browser", 1.0}, {"1 Items", "safari", 1.0},
                                {"0 Items", "firefox", 0.4}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        auto* cell = qobject_cast<CategoryInfoCellView*>(table.view(0, int(i), false));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->categorySize->stringValue().toStdString(), rows[i].size);
        EXPECT_EQ(cell->categoryIcon->image().name().toStdString(), rows[i].icon);
        EXPECT_FALSE(cell->categoryIcon->image().isNull()) << "the bundle has the badge";
        EXPECT_DOUBLE_EQ(cell->alphaValue(), rows[i].alpha);
        EXPECT_FALSE(cell->spinningIcon->isVisibleTo(cell));
    }
    // Rendering the zero-record row is expected to change its category state from 1 to 0.
    EXPECT_EQ(emptied->categoryInformation->state, 0) << "a row of none is unticked";
    // Row 3 is the zero row: selecting it must not reach the callback, so only row 1 ends up in
    // clicked.
    table.selectRow(3);
    table.selectRow(1);
    EXPECT_EQ(clicked, std::vector<int>{1}) << "a row of none is inert";

    // Saves the grab under app_tests/privacy; the flat-colour check fails if nothing was painted.
    const QImage grabbed = screengrab::grab(table, QStringLiteral("app_tests/privacy"), QStringLiteral("PrivacyCategoryInfoDD-Light-rows"));
    EXPECT_FALSE(screengrab::isOneFlatColour(grabbed));
}

TEST(PrivacyDetailInfoDD, KindsWithRecordsSearchedByTheirOwnTitlesAndSortedByCount) {
    FilterRecorder recorder;
    // No view here: the test reads filteredData directly and checks what the delegate heard.
    PrivacyDetailInfoDD list({}, 46, &recorder, nullptr);
    const auto visits = kindOf("Visit History", 3);
    const auto cookies = kindOf("Cookies", 5);
    const auto logins = kindOf("Login History", 3);
    const auto empty = kindOf("Last Tabs", 0);
    // Its only record's title contains "cookie", so the "cook" case also proves that the keyword
    // matches kind titles and not record titles.
    const auto searches = kind("Search History", {record("cookie recipes")});
    // "Last Tabs" has no records and appears in no expected list, so kinds without records are
    // dropped.
    list.reloadData({visits, cookies, empty, logins, searches});

    struct Case {
        QString keyword, by, direction;
        std::vector<std::string> shown;
        bool told;
    };
    // Each case sets keyword, sortBy and sortDirection and then reloads without arguments. From
    // the expectations, the key matches ignoring case, but only the exact "Ascending" sorts
    // upward, so "ascending" gives the descending order. Visit and Login both have 3 records and
    // keep their reload order. The keyword matches titles ignoring case. An unknown key such as
    // "date" leaves the reload order. told is false only when nothing is shown.
    for (const Case& c : std::vector<Case>{
             {"", "Size", "Descending", {"Cookies", "Visit History", "Login History", "Search History"}, true},
             {"", "SIZE", "ascending", {"Cookies", "Visit History", "Login History", "Search History"}, true},
             {"", "size", "Ascending", {"Search History", "Visit History", "Login History", "Cookies"}, true},
             {"", "Name", "Ascending", {"Cookies", "Login History", "Search History", "Visit History"}, true},
             {"HISTORY", "Name", "Descending", {"Visit History", "Search History", "Login History"}, true},
             {"cook", "Size", "Descending", {"Cookies"}, true},
             {"recipes", "Size", "Descending", {}, false},
             {"", "date", "Ascending", {"Visit History", "Cookies", "Login History", "Search History"}, true},
         }) {
        SCOPED_TRACE(c.keyword.toStdString() + " " + c.by.toStdString() + " " + c.direction.toStdString());
        // Cleared on each pass so that told holds only this reload's report.
        recorder.told.clear();
        list.keyword = c.keyword;
        list.sortBy = c.by;
        list.sortDirection = c.direction;
        list.reloadData();
        EXPECT_EQ(titles(list.filteredData), c.shown);
        EXPECT_EQ(recorder.told, std::vector<bool>{c.told});
    }
}

TEST_F(ControlsTest, PrivacyKindRowsCountRecordsAndOnlyFilesCanBeShown) {
    testsupport::TempDir dir;
    const auto download = dir.path() / "a.zip";
    // Only a.zip exists on disk; the path for gone.zip is never created, and "page" is a web URL.
    std::ofstream(download) << "zip";
    FilterRecorder recorder;
    PrivacyDetailInfoDD list({}, 46, &recorder, nullptr);
    const auto one = kind("Download History", {record("a.zip", platform::foundation::URL::fileURL(download.string(), false)),
                                               record("gone.zip", platform::foundation::URL::fileURL((dir.path() / "gone").string(), false)),
                                               record("page", *platform::foundation::URL::parse("https://example.com/"))});
    list.reloadData({one});
    MyOutlineView outline;
    outline.addTableColumn({"detail", 420});
    outline.setDataSource(&list);
    outline.setDelegate(&list);
    place(outline, QRect(0, 0, 420, 260));
    outline.reloadData();
    // Expanding the kind places its three records after it, giving one kind row plus three record
    // rows: 4.
    outline.expandItem(DetailInfoDD::itemOf(one));
    ASSERT_EQ(outline.numberOfRows(), 4);
    auto cellAt = [&](int row) { return qobject_cast<DetailInfoCellView*>(outline.view(0, row, true)); };
    ASSERT_TRUE(cellAt(0));
    // The kind row shows its record count rather than a byte size, along with the DownloadHistory
    // icon loaded from the bundle.
    EXPECT_EQ(cellAt(0)->sizeLabel->stringValue(), QStringLiteral("3 Items"));
    EXPECT_TRUE(cellAt(0)->typeIcon->isVisibleTo(cellAt(0)));
    EXPECT_EQ(cellAt(0)->typeIcon->image().name(), QStringLiteral("DownloadHistory"));
    EXPECT_FALSE(cellAt(0)->typeIcon->image().isNull());
    // The open button is expected only for a file URL whose file exists: a.zip yes, the missing
    // file and the https page no.
    const std::vector<bool> openable{true, false, false};
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cellAt(row)->sizeLabel->stringValue(), QString()) << "records show no size";
        EXPECT_FALSE(cellAt(row)->typeIcon->isVisibleTo(cellAt(row)));
        EXPECT_EQ(cellAt(row)->openBtn->isVisibleTo(cellAt(row)), openable[size_t(row - 1)]);
    }
}
