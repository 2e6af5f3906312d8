/*
 * Tests parsing of desktop entry text: values by group, locale fallback for Name, escape decoding,
 * and the program named by Exec. It also covers splitting Exec into quoted fields, building
 * desktop file IDs from subfolders, editing one key in place, and reading only regular files from
 * disk.
 */
#include "platform/foundation/DesktopEntry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"

using platform::foundation::DesktopEntry;
using testsupport::ScopedEnv;

namespace {

// The main group follows a comment line and has two localized names and escapes in Comment. An
// action group comes after it, and its Name and Exec must not leak into the main group's values.
const char* const kEntry =
    "# comment\n"
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Example\n"
    "Name[de]=Beispiel\n"
    "Name[de_AT]=Beispiel AT\n"
    "Comment=Line\\sone\\ntwo\n"
    "Exec=\"/opt/My Apps/tool\" --flag %U\n"
    "Hidden=true\n"
    "\n"
    "[Desktop Action New]\n"
    "Name=New window\n"
    "Exec=/opt/other\n";

TEST(DesktopEntryTest, ReadsKeysOfTheMainGroupWithLocales) {
    const DesktopEntry entry = DesktopEntry::parse(kEntry);
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Name", "Desktop Action New"), "New window");
    EXPECT_FALSE(entry.value("Icon"));
    EXPECT_TRUE(entry.boolean("Hidden"));
    // A value other than true reads as false.
    EXPECT_FALSE(entry.boolean("Type"));
    // The quotes around the path are removed, and the flags and field codes after it are dropped.
    EXPECT_EQ(entry.execProgram(), "/opt/My Apps/tool");
    struct Case {
        const char* locale;
        const char* name;
    };
    // de_AT matches exactly, de_CH falls back to the language-only key, and other locales or C get
    // the plain Name. The encoding suffix plays no part.
    for (const Case& c : {Case{"de_AT.UTF-8", "Beispiel AT"}, Case{"de_CH.UTF-8", "Beispiel"},
                          Case{"fr_FR.UTF-8", "Example"}, Case{"C", "Example"}}) {
        SCOPED_TRACE(c.locale);
        ScopedEnv all("LC_ALL", c.locale);
        EXPECT_EQ(entry.localizedValue("Name"), c.name);
    }
    ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(entry.localizedValue("Comment"), "Line one\ntwo");
}

TEST(DesktopEntryTest, SplitsExecFieldsByQuoting) {
    // Runs of spaces separate fields and double quotes group text. Inside quotes, a backslash
    // escapes the quote character.
    EXPECT_EQ(DesktopEntry::splitExec("a b  \"c d\" \"e\\\"f\""), (std::vector<std::string>{"a", "b", "c d", "e\"f"}));
    EXPECT_TRUE(DesktopEntry::splitExec("   ").empty());
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nName=x\n").execProgram());
}

TEST(DesktopEntryTest, DesktopFileIDsJoinSubfoldersWithDashes) {
    // Subfolders below the applications folder become dash-joined prefixes; a trailing slash on
    // the base folder makes no difference.
    EXPECT_EQ(DesktopEntry::desktopFileID("/u/applications", "/u/applications/foo/bar.desktop"), "foo-bar.desktop");
    EXPECT_EQ(DesktopEntry::desktopFileID("/u/applications/", "/u/applications/org.x.App.desktop"),
              "org.x.App.desktop");
}

TEST(DesktopEntryTest, SettingAValueChangesOnlyThatLine) {
    const std::string text = kEntry;
    // Only the value on that line changes; comments, other groups and the rest of the text stay
    // byte for byte.
    const std::string replaced = DesktopEntry::withValue(text, "Desktop Entry", "Hidden", "false");
    std::string expected = text;
    expected.replace(expected.find("Hidden=true"), 11, "Hidden=false");
    EXPECT_EQ(replaced, expected);

    // A missing key is appended after its group's last line and before the blank line. The same
    // key in another group is left alone.
    const std::string added = DesktopEntry::withValue("[Desktop Entry]\nName=x\n\n[Other]\nHidden=true\n",
                                                      "Desktop Entry", "Hidden", "true");
    EXPECT_EQ(added, "[Desktop Entry]\nName=x\nHidden=true\n\n[Other]\nHidden=true\n");
    // Text with no such group gets a new header and key appended after an added newline.
    EXPECT_EQ(DesktopEntry::withValue("Name=x", "Desktop Entry", "Hidden", "true"),
              "Name=x\n[Desktop Entry]\nHidden=true\n");
}

TEST(DesktopEntryTest, ReadsRegularFilesOnly) {
    testsupport::TempDir dir;
    const auto file = dir.write("a.desktop", "[Desktop Entry]\nName=A\n");
    std::filesystem::create_symlink(file, dir.path() / "link.desktop");
    ASSERT_TRUE(DesktopEntry::read(file.string()));
    EXPECT_EQ(DesktopEntry::read(file.string())->value("Name"), "A");
    // A symlink to a valid file is refused, just like a missing file.
    EXPECT_FALSE(DesktopEntry::read((dir.path() / "link.desktop").string()));
    EXPECT_FALSE(DesktopEntry::read((dir.path() / "missing.desktop").string()));
}

}  // namespace
