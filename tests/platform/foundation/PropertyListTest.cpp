/*
 * Tests PropertyList, a tree of dictionaries, arrays and typed leaves that parse reads from XML or
 * binary bytes and serialize writes in either format. Round trips must keep every value and its
 * exact type, binary must keep what XML rounds off, and bad input gives an empty result rather
 * than a partial value. readFile accepts regular files and links to them. writeFile replaces the
 * target in one step, keeps its permission bits and fails when the folder is missing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "TempDir.h"
#include "platform/foundation/PropertyList.h"

using platform::foundation::PropertyList;

namespace {

// One entry per leaf kind, plus edge values: the smallest int64, a value past 32 bits, a whole
// real that must stay a real, text with XML special characters, quotes and a non-ASCII character,
// and empty containers nested inside.
PropertyList everyType() {
    using namespace std::chrono;
    PropertyList::Dictionary nested{{"empty array", PropertyList::Array{}}, {"empty dict", PropertyList::Dictionary{}}};
    return PropertyList::Dictionary{
        {"bool true", true},
        {"bool false", false},
        {"int", 42},
        {"negative", -5},
        {"big", std::int64_t{1} << 40},
        {"min", std::numeric_limits<std::int64_t>::min()},
        {"real", 7.5},
        {"whole real", 7.0},
        {"text", "caf\xc3\xa9 <&> \"quoted\""},
        {"empty text", ""},
        {"data", PropertyList::Data{0, 1, 2, 255}},
        {"date", PropertyList::Date(seconds(1700000000))},
        {"old date", PropertyList::Date(seconds(86400))},
        {"array", PropertyList::Array{1, "two", 3.5, PropertyList::Array{true}}},
        {"nested", nested},
    };
}

// Compares key by key, so a failure names the value that did not survive.
void expectSameEntries(const PropertyList& actual, const PropertyList& expected) {
    // An ASSERT in a void helper returns from the helper only; the calling test carries on.
    ASSERT_TRUE(actual.dictionary());
    EXPECT_EQ(actual.dictionary()->size(), expected.dictionary()->size());
    for (const auto& [key, value] : *expected.dictionary()) {
        SCOPED_TRACE(key);
        const PropertyList* found = actual.get(key);
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(*found == value);
    }
}

}  // namespace

TEST(PropertyList, EveryTypeSurvivesBothFormats) {
    const PropertyList original = everyType();
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        SCOPED_TRACE(format == PropertyList::Format::Xml ? "xml" : "binary");
        // First a plain round trip in the current format.
        const auto bytes = original.serialize(format);
        ASSERT_TRUE(bytes);
        const auto back = PropertyList::parse(*bytes);
        ASSERT_TRUE(back);
        expectSameEntries(*back, original);
        // And across formats: binary written from what XML gave, and the reverse.
        const auto other = back->serialize(format == PropertyList::Format::Xml ? PropertyList::Format::Binary
                                                                                : PropertyList::Format::Xml);
        ASSERT_TRUE(other);
        const auto again = PropertyList::parse(*other);
        ASSERT_TRUE(again);
        expectSameEntries(*again, original);
    }
}

// XML keeps dates to the second and writes UIDs as {CF$UID: n}; binary keeps both exactly.
TEST(PropertyList, BinaryKeepsSubSecondDatesAndUids) {
    using namespace std::chrono;
    const PropertyList::Date date(seconds(1700000000) + microseconds(250000));
    const PropertyList original = PropertyList::Dictionary{{"date", date}, {"uid", PropertyList::Uid{7}}};
    // The date carries a quarter second (250000 microseconds), which binary must keep along with
    // the UID type.
    const auto back = PropertyList::parse(*original.serialize(PropertyList::Format::Binary));
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back->get("date") == date);
    EXPECT_EQ(back->get("uid")->uid(), PropertyList::Uid{7});

    const auto xml = PropertyList::parse(*original.serialize(PropertyList::Format::Xml));
    ASSERT_TRUE(xml);
    EXPECT_TRUE(*xml->get("date") == PropertyList::Date(seconds(1700000000)));
}

TEST(PropertyList, TypesAreKeptExactly) {
    const PropertyList dict = everyType();
    // Accessors give nothing for any other kind: an integer is not a real or a boolean, 7.0 is not
    // an integer, and true is not an integer.
    EXPECT_EQ(dict.get("int")->integer(), 42);
    EXPECT_FALSE(dict.get("int")->real());
    EXPECT_FALSE(dict.get("int")->boolean());
    EXPECT_EQ(dict.get("whole real")->real(), 7.0);
    EXPECT_FALSE(dict.get("whole real")->integer());
    EXPECT_EQ(dict.get("bool true")->boolean(), true);
    EXPECT_FALSE(dict.get("bool true")->integer());
    EXPECT_EQ(dict.get("text")->string() != nullptr, true);
    EXPECT_EQ(dict.get("missing"), nullptr);
    // get on a value that is not a dictionary gives null rather than failing.
    EXPECT_EQ(PropertyList(3).get("x"), nullptr);
}

TEST(PropertyList, ReadsHandWrittenXml) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>finder</key><integer>-3</integer>
	<key>title</key><string>A &amp; B</string>
	<key>on</key><true/>
	<key>list</key><array><real>2.5</real><data>AAEC</data></array>
</dict>
</plist>)";
    // The hand-written input uses tabs, entity escapes and base64 data; parse must decode &amp;
    // and turn AAEC into the bytes 0, 1, 2.
    const auto value = PropertyList::parse(xml);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->get("finder")->integer(), -3);
    EXPECT_EQ(*value->get("title")->string(), "A & B");
    EXPECT_EQ(value->get("on")->boolean(), true);
    EXPECT_EQ(value->get("list")->array()->at(0).real(), 2.5);
    EXPECT_EQ(*value->get("list")->array()->at(1).data(), (PropertyList::Data{0, 1, 2}));
}

TEST(PropertyList, RejectsWhatIsNoPropertyList) {
    testsupport::TempDir dir;
    for (const std::string& bytes : {std::string(), std::string("hello"), std::string("bplist00\x01\x02", 10),
                                     std::string("<plist><dict><key>a</key>")}) {
        // The inputs are empty bytes, plain text, a binary header followed by only two bytes, and
        // XML cut off before its dictionary closes.
        EXPECT_FALSE(PropertyList::parse(bytes));
    }
    // A missing file also gives an empty result.
    EXPECT_FALSE(PropertyList::readFile((dir.path() / "missing.plist").string()));
}

TEST(PropertyList, ReadsOnlyRegularFiles) {
    testsupport::TempDir dir;
    const std::string pipe = (dir.path() / "pipe.plist").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // This is the regular file that the link below points to.
    ASSERT_TRUE(PropertyList(PropertyList::Dictionary{{"a", 1}})
                    .writeFile((dir.path() / "real.plist").string(), PropertyList::Format::Xml));
    std::filesystem::create_symlink(dir.path() / "real.plist", dir.path() / "link.plist");
    struct Case {
        std::string path;
        bool read;
    };
    for (const Case& c : std::vector<Case>{{pipe, false},
                                           {dir.path().string(), false},
                                           {(dir.path() / "link.plist").string(), true}}) {
        SCOPED_TRACE(c.path);
        // A pipe with no writer must not hold the reader; should it, a writer's open and close
        // releases it so the test ends.
        auto result = std::async(std::launch::async, [&c] { return PropertyList::readFile(c.path).has_value(); });
        // Five seconds bounds the wait, so a reader stuck on the pipe fails the test instead of
        // hanging it.
        const bool returned = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!returned && c.path == pipe) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
        EXPECT_TRUE(returned);
        if (returned) {
            // Only the link to a regular file is read; the pipe and the folder are refused.
            EXPECT_EQ(result.get(), c.read);
        }
    }
}

TEST(PropertyList, WriteFileIsAtomicAndKeepsTheMode) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "settings.plist").string();
    ASSERT_TRUE(PropertyList(PropertyList::Dictionary{{"a", 1}}).writeFile(path, PropertyList::Format::Xml));
    // The first write creates the file; chmod then sets a mode that the second write must keep.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    // The file is replaced with other content in the other format; both the mode and the new
    // content must come through.
    ASSERT_TRUE(everyType().writeFile(path, PropertyList::Format::Binary));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(PropertyList::readFile(path), everyType());
    // No temporary file is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(PropertyList, WriteIntoMissingFolderFails) {
    testsupport::TempDir dir;
    // writeFile does not create missing parent folders.
    EXPECT_FALSE(PropertyList(1).writeFile((dir.path() / "no/such/file.plist").string(), PropertyList::Format::Xml));
}
