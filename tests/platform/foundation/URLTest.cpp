/*
 * Checks how URL builds file URLs from paths, parses absolute text, splits web URLs into parts,
 * compares and hashes by absolute text, percent-decodes text, and edits path components and
 * extensions. Most tests run a table of cases under SCOPED_TRACE, so a failing row names its
 * input. fileURL takes a flag saying whether the path is a folder. A folder gains a trailing slash
 * in its text, and hasDirectoryPath reports the flag. The last test leaves out the flag so the
 * file system decides, using a TempDir with a real subfolder and file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_set>

#include "TempDir.h"
#include "platform/foundation/URL.h"

using platform::foundation::URL;

TEST(URL, FileURLEncodesPathsAndMarksFolders) {
    // One row: the path given to fileURL, the folder flag, and the exact absoluteString expected
    // back.
    struct Case {
        std::string path;
        bool isDirectory;
        std::string text;
    };
    // The rows cover a folder with and without a trailing slash, a space, a literal percent, and
    // '#' and '?', which are escaped while '+' is left alone. They also cover non-ASCII bytes,
    // each escaped in upper-case hex, and the root.
    for (const auto& c : std::vector<Case>{
             {"/Users/u/Library/Caches", true, "file:///Users/u/Library/Caches/"},
             {"/Users/u/Library/Caches/", true, "file:///Users/u/Library/Caches/"},
             {"/tmp/a", false, "file:///tmp/a"},
             {"/tmp/My Files", false, "file:///tmp/My%20Files"},
             {"/tmp/100%", false, "file:///tmp/100%25"},
             {"/tmp/a+b#c?d", false, "file:///tmp/a+b%23c%3Fd"},
             {"/tmp/caf\xc3\xa9", false, "file:///tmp/caf%C3%A9"},
             {"/", true, "file:///"},
         }) {
        SCOPED_TRACE(c.path);
        const URL url = URL::fileURL(c.path, c.isDirectory);
        EXPECT_EQ(url.absoluteString(), c.text);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.hasDirectoryPath(), c.isDirectory);
        // The path decodes back to what was given, without a folder's trailing slash.
        std::string expected = c.path;
        // The root stays "/". Only a longer path loses its trailing slash, so
        // "/Users/u/Library/Caches/" expects "/Users/u/Library/Caches".
        if (expected.size() > 1 && expected.back() == '/') expected.pop_back();
        EXPECT_EQ(url.path(), expected);
    }
}

TEST(URL, EmptyPathDesignatesNothing) {
    // An empty path gives an empty URL whichever overload or flag is used. Appending to it or
    // deleting from it also stays empty rather than producing a root or a relative name.
    for (const URL& url : {URL::fileURL("", true), URL::fileURL("", false), URL::fileURL("")}) {
        EXPECT_TRUE(url.isEmpty());
        EXPECT_EQ(url.path(), "");
        EXPECT_EQ(url.absoluteString(), "");
        EXPECT_TRUE(url.appendingPathComponent("x", false).isEmpty());
        EXPECT_TRUE(url.deletingLastPathComponent().isEmpty());
    }
}

TEST(URL, RelativePathIsTakenAgainstTheWorkingFolder) {
    // The expected path is the current folder joined with "/some file", so a relative name is
    // resolved against the working folder.
    const URL url = URL::fileURL("some file", false);
    EXPECT_EQ(url.path(), std::filesystem::current_path().string() + "/some file");
}

TEST(URL, ParseAcceptsOnlyWellFormedAbsoluteText) {
    struct Case {
        std::string text;
        bool valid;
        std::string path;
    };
    // Valid rows must round-trip, with absoluteString returning the text unchanged, so "%2B" and
    // "+" are both kept as written while path() decodes each to "+". Invalid rows include a bare,
    // short or non-hex escape, a raw space or non-ASCII byte, text with no scheme, a scheme
    // starting with a digit, and a second '#'.
    for (const auto& c : std::vector<Case>{
             {"file:///tmp/My%20Files", true, "/tmp/My Files"},
             {"file:///tmp/a%2Bb", true, "/tmp/a+b"},
             {"file:///tmp/a+b", true, "/tmp/a+b"},
             {"file:///Users/u/Library/Caches/", true, "/Users/u/Library/Caches"},
             {"https://example.com:8443/x/y?q=1#top", true, "/x/y"},
             {"file:///tmp/a%", false, ""},
             {"file:///tmp/a%2", false, ""},
             {"file:///tmp/a%zz", false, ""},
             {"file:///tmp/My Files", false, ""},
             {"file:///tmp/caf\xc3\xa9", false, ""},
             {"~/Library/Caches", false, ""},
             {"/tmp/a", false, ""},
             {"", false, ""},
             {"1http://x", false, ""},
             {"http://a/#b#c", false, ""},
         }) {
        SCOPED_TRACE(c.text);
        const auto url = URL::parse(c.text);
        // ASSERT ends the whole test at the first row whose validity is wrong, so later rows go
        // unchecked until that one passes.
        ASSERT_EQ(url.has_value(), c.valid);
        if (url) {
            EXPECT_EQ(url->absoluteString(), c.text);
            EXPECT_EQ(url->path(), c.path);
        }
    }
}

TEST(URL, WebURLParts) {
    // appendingPathComponent changes only the path, so the user, port, query and fragment stay in
    // place around the new component.
    const auto url = URL::parse("https://user@example.com:8443/a/b.json?x=1&y=2#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->query(), "x=1&y=2");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->lastPathComponent(), "b.json");
    EXPECT_EQ(url->pathExtension(), "json");
    EXPECT_FALSE(url->isFileURL());
    EXPECT_EQ(url->appendingPathComponent("c", false).absoluteString(),
              "https://user@example.com:8443/a/b.json/c?x=1&y=2#frag");
    // The brackets of an IPv6 literal are not part of host(). A URL without a port gives an empty
    // optional, not 80.
    EXPECT_EQ(URL::parse("http://[::1]:80/")->host(), "::1");
    EXPECT_FALSE(URL::parse("http://h/")->port());
}

TEST(URL, EqualityIsByAbsoluteText) {
    // Both decode to the same path yet compare unequal, because == compares absolute text. The
    // folder flag adds a trailing slash, so the folder and file forms of "/tmp/d" differ as well.
    const URL encoded = *URL::parse("file:///tmp/a%2Bb");
    const URL plain = *URL::parse("file:///tmp/a+b");
    EXPECT_EQ(encoded.path(), plain.path());
    EXPECT_FALSE(encoded == plain);
    EXPECT_FALSE(URL::fileURL("/tmp/d", true) == URL::fileURL("/tmp/d", false));
    EXPECT_EQ(URL::fileURL("/tmp/My Files", false), *URL::parse("file:///tmp/My%20Files"));
    std::unordered_set<URL> set{URL::fileURL("/a", false), *URL::parse("file:///a"), URL::fileURL("/a", true)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(URL, PercentDecodeFailsOnBadEscapes) {
    // Hex digits decode in either case, so "%2B%2b" gives "++". A '%' not followed by two hex
    // digits makes the whole result empty, including "%%".
    EXPECT_EQ(URL::percentDecode("My%20Files"), "My Files");
    EXPECT_EQ(URL::percentDecode("%2B%2b"), "++");
    for (const char* bad : {"%", "a%", "%2", "%G0", "x%%"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(URL::percentDecode(bad));
    }
}

TEST(URL, PathComponentEditing) {
    // Folder flags carry through edits. Appending with true adds a slash, and deleting the last
    // component gives the parent as a folder. The root's parent is itself and its last component
    // is "/".
    const URL folder = URL::fileURL("/Users/u/My Docs", true);
    EXPECT_EQ(folder.lastPathComponent(), "My Docs");
    EXPECT_EQ(folder.appendingPathComponent("a b.txt", false).absoluteString(),
              "file:///Users/u/My%20Docs/a%20b.txt");
    EXPECT_EQ(folder.appendingPathComponent("sub", true).absoluteString(), "file:///Users/u/My%20Docs/sub/");
    EXPECT_EQ(folder.deletingLastPathComponent().absoluteString(), "file:///Users/u/");
    EXPECT_EQ(URL::fileURL("/a/b.tar.gz", false).deletingLastPathComponent().absoluteString(), "file:///a/");
    EXPECT_EQ(URL::fileURL("/", true).deletingLastPathComponent().absoluteString(), "file:///");
    EXPECT_EQ(URL::fileURL("/", true).lastPathComponent(), "/");

    struct Case {
        std::string path;
        std::string extension;
        std::string stem;
    };
    // Only the last dot of the last component counts, so "b.tar.gz" has extension "gz". A leading
    // dot (".bashrc") is no extension. A trailing dot gives an empty extension, yet deleting it
    // still drops the dot. A dot in a folder name is ignored.
    for (const auto& c : std::vector<Case>{{"/a/b.tar.gz", "gz", "file:///a/b.tar"},
                                           {"/a/.bashrc", "", "file:///a/.bashrc"},
                                           {"/a/noext", "", "file:///a/noext"},
                                           {"/a/trailing.", "", "file:///a/trailing"},
                                           {"/a.d/file", "", "file:///a.d/file"}}) {
        SCOPED_TRACE(c.path);
        const URL url = URL::fileURL(c.path, false);
        EXPECT_EQ(url.pathExtension(), c.extension);
        EXPECT_EQ(url.deletingPathExtension().absoluteString(), c.stem);
    }
    EXPECT_EQ(URL::fileURL("/a/b", false).appendingPathExtension("plist").absoluteString(), "file:///a/b.plist");
}

TEST(URL, AppendingAsksTheFileSystemWhetherItIsAFolder) {
    // With no folder flag, appending checks the disk. The real subfolder gets a trailing slash,
    // while a regular file or a missing name does not. The one-argument fileURL checks the same
    // way.
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "sub");
    dir.write("file", "x");
    const URL base = URL::fileURL(dir.path().string(), true);
    EXPECT_TRUE(base.appendingPathComponent("sub").hasDirectoryPath());
    EXPECT_FALSE(base.appendingPathComponent("file").hasDirectoryPath());
    EXPECT_FALSE(base.appendingPathComponent("missing").hasDirectoryPath());
    EXPECT_TRUE(URL::fileURL((dir.path() / "sub").string()).hasDirectoryPath());
}
