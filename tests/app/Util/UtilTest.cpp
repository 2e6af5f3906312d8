/*
 * Tests Util helpers: two byte-size text styles, item sizes measured by path or by file URL,
 * check-state image names, second and millisecond timestamps, bounds-checked vector access and
 * appending text in a chosen encoding. Expected sizes come from lstatSize, which measures a link
 * as itself. The filesystem cases build their tree in a TempDir.
 */
#include "Util/Util.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

namespace fs = std::filesystem;
using platform::foundation::URL;

namespace {

// lstat reports a symlink's own size, not its target's. The status is zero-initialised before the
// call, and the EXPECT names the path when the call fails.
std::int64_t lstatSize(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_size;
}

}  // namespace

TEST(Util, ByteTextsInTheHouseStyles) {
    struct Case {
        std::int64_t size;
        std::string twoDigits;
        std::string kilobytes;
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // With two digits, a size up to 1000 stays in BB with one decimal. Above 1000 the unit steps
    // by 1000, so 1001 gives "1.00 KB" and 1024 gives "1.02 KB", while 999999 rounds up to
    // "1000.00 KB". -1 gives "N/A", other negatives stay in BB, and the int64 minimum prints in
    // exponent form. The KB style divides by 1000 with truncation and shows negatives as 0, for
    // example 1500000 gives "1500 KB".
    for (const auto& c : std::vector<Case>{
             {0, "0 KB", "0 KB"},
             {-1, "N/A", "0 KB"},
             {-5, "-5.0 BB", "0 KB"},
             {1, "1.0 BB", "0 KB"},
             {512, "512.0 BB", "0 KB"},
             {999, "999.0 BB", "0 KB"},
             {1000, "1000.0 BB", "1 KB"},
             {1001, "1.00 KB", "1 KB"},
             {1023, "1.02 KB", "1 KB"},
             {1024, "1.02 KB", "1 KB"},
             {999'999, "1000.00 KB", "999 KB"},
             {1'000'000, "1000.00 KB", "1000 KB"},
             {1'000'001, "1.00 MB", "1000 KB"},
             {1'500'000, "1.50 MB", "1500 KB"},
             {1'000'000'001, "1.00 GB", "1000000 KB"},
             {1'000'000'000'000'000, "1000.00 TB", "1000000000000 KB"},
             {max, "9223.37 PB", std::to_string(max / 1000) + " KB"},
             {std::numeric_limits<std::int64_t>::min(), "-9.223372036854776e+18 BB", "0 KB"},
         }) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Util::convertToString(c.size, 2), c.twoDigits);
        EXPECT_EQ(Util::convertToKBString(c.size), c.kilobytes);
    }
    // The second argument sets the number of decimals. Without it one decimal is used, so 1234567
    // gives "1.2 MB".
    EXPECT_EQ(Util::convertToString(1'500'000, 1), "1.5 MB");
    EXPECT_EQ(Util::convertToString(1001, 1), "1.0 KB");
    EXPECT_EQ(Util::convertToString(1'234'567), "1.2 MB");
}

TEST(Util, SizesCountLinksThemselvesAndFoldersByTheirOwnRule) {
    testsupport::TempDir temp;
    const fs::path root = temp.path() / "folder";
    temp.write("folder/a.bin", std::string(1000, 'a'));
    // A name containing % sequences must be counted like any other file.
    temp.write("folder/100%s and %n.txt", std::string(30, 'b'));
    temp.write("folder/sub/c.bin", std::string(7, 'c'));
    fs::create_symlink(root / "a.bin", root / "link");
    fs::create_symlink(root / "gone", root / "dangling");
    temp.write("App.app/Contents/MacOS/run", std::string(50, 'x'));

    // These are the byte sizes written above: 1000 + 30 + 7 = 1037.
    const std::int64_t files = 1000 + 30 + 7;
    const std::int64_t links = lstatSize(root / "link") + lstatSize(root / "dangling");
    const std::int64_t sub = lstatSize(root / "sub");
    // Everything below and the item itself; links by their own size, dangling or not.
    EXPECT_EQ(Util::getSizeOf(root.string()), lstatSize(root) + sub + files + links);
    // A folder URL with "/": its contents without its own entry; a dangling link counts 0.
    EXPECT_EQ(Util::getSizeAt(URL::fileURL(root.string(), true)), sub + files + lstatSize(root / "link"));
    // The same folder without "/": its own entry only.
    EXPECT_EQ(Util::getSizeAt(URL::fileURL(root.string(), false)), lstatSize(root));
    // A package without "/": its whole contents.
    const fs::path app = temp.path() / "App.app";
    // A package measured without "/" counts its Contents and MacOS entries plus the 50-byte file,
    // but not its own entry.
    EXPECT_EQ(Util::getSizeAt(URL::fileURL(app.string(), false)),
              lstatSize(app / "Contents") + lstatSize(app / "Contents/MacOS") + 50);
    // A link is measured as itself, never its target.
    EXPECT_EQ(Util::getSizeAt((root / "link").string()), lstatSize(root / "link"));
    EXPECT_EQ(Util::getSizeAt(URL::fileURL((root / "link").string(), false)), lstatSize(root / "link"));
    // Through a URL a dangling link counts 0, although getSizeOf above added its lstat size.
    EXPECT_EQ(Util::getSizeAt(URL::fileURL((root / "dangling").string(), false)), 0);

    // A missing item measures 0 by path, by string and by folder URL.
    const std::string missing = (temp.path() / "missing").string();
    EXPECT_EQ(Util::getSizeOf(missing), 0);
    EXPECT_EQ(Util::getSizeAt(missing), 0);
    EXPECT_EQ(Util::getSizeAt(URL::fileURL(missing, true)), 0);
}

TEST(Util, CheckStateImageNames) {
    struct Case {
        int state;
        bool selected;
        QString name;
    };
    // States 1, -1 and 0 map to Checked, Mixed and Uncheck, with a Selected or Unselect suffix.
    // Any other state falls back to "CheckedUnselect", even when selected.
    for (const auto& c : std::vector<Case>{{1, false, "CheckedUnselect"}, {-1, false, "MixedUnselect"},
                                           {0, false, "UncheckUnselect"}, {1, true, "CheckedSelected"},
                                           {-1, true, "MixedSelected"}, {0, true, "UncheckSelected"},
                                           {7, false, "CheckedUnselect"}, {7, true, "CheckedUnselect"},
                                           {-2, true, "CheckedUnselect"}}) {
        EXPECT_EQ(Util::checkStateImageName(c.state, c.selected), c.name) << c.state << c.selected;
    }
    testsupport::TempDir temp;
    // The search directories point at an empty temporary folder, so no image can be found and the
    // result is empty.
    kit::Image::setSearchDirectories({QString::fromStdString(temp.path().string())});
    EXPECT_FALSE(Util::getCheckStateImage(-1, true));
}

TEST(Util, TimeStampsAndSafeAccess) {
    using namespace std::chrono;
    const auto at = [](milliseconds ms) { return system_clock::time_point(duration_cast<system_clock::duration>(ms)); };
    // timeStamp truncates toward zero: 1900 ms gives "1" and -1500 ms gives "-1".
    EXPECT_EQ(Util::timeStamp(at(1900ms)), "1");
    EXPECT_EQ(Util::timeStamp(at(-1500ms)), "-1");
    EXPECT_EQ(Util::milliStamp(at(1250ms)), "1250");
    // milliStamp rounds down instead: -1.5 ms gives "-2".
    EXPECT_EQ(Util::milliStamp(system_clock::time_point(duration_cast<system_clock::duration>(microseconds(-1500)))), "-2");

    const std::vector<int> values{4, 5, 6};
    EXPECT_EQ(Util::getValue(values, 2), 6);
    // getValue takes a signed index and returns an empty result for -1, for one past the end and
    // for any index into an empty vector.
    for (const long long index : {-1LL, 3LL}) EXPECT_FALSE(Util::getValue(values, index));
    EXPECT_FALSE(Util::getValue(std::vector<int>{}, 0));

    QByteArray data("x");
    // A character that Latin1 cannot encode appends nothing. The default encoding below writes é
    // as the UTF-8 bytes C3 A9.
    Util::append(data, QStringLiteral("\U0001F600"), QStringConverter::Latin1);
    EXPECT_EQ(data, QByteArray("x"));
    Util::append(data, QStringLiteral("é"));
    EXPECT_EQ(data, QByteArray("x\xC3\xA9"));
}
