/*
 * Tests the shared ContentTypes registry. It covers mapping extensions to identifiers, walking
 * each identifier's conformance tree, classifying items on disk by kind, name and content, taking
 * the extension out of a path, and identifying content from many threads at once. A tree is a list
 * of identifiers whose first element is the identifier itself. treeHas tests trees by substring,
 * the way the comment below says scanners do.
 */
#include "platform/foundation/ContentTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "TempDir.h"

using platform::foundation::ContentTypes;

namespace {

// True if any identifier contains word and, when unless is given, does not also contain unless.
// With word image and unless -image, public.disk-image is ignored but public.image counts.
bool treeHas(const std::vector<std::string>& tree, const std::string& word, const std::string& unless = "") {
    return std::any_of(tree.begin(), tree.end(), [&](const std::string& id) {
        return id.find(word) != std::string::npos && (unless.empty() || id.find(unless) == std::string::npos);
    });
}

}  // namespace

TEST(ContentTypes, ExtensionsMapIntoTheConformanceTree) {
    const ContentTypes& types = ContentTypes::shared();
    struct Case {
        const char* extension;
        const char* identifier;
        const char* conformsTo;
        const char* notConformsTo;
    };
    // Extension lookup ignores case, so jpg and JPG give the same identifier. Each row pairs an
    // ancestor the type must conform to with a category it must not conform to.
    const std::vector<Case> cases = {
        {"jpg", "public.jpeg", "public.image", "public.movie"},
        {"JPG", "public.jpeg", "public.image", "public.archive"},
        {"dmg", "public.disk-image", "public.data", "public.image"},
        {"iso", "public.iso-image", "public.disk-image", "public.image"},
        {"docx", "org.openxmlformats.wordprocessingml.document", "public.document", "public.archive"},
        {"zip", "public.zip-archive", "public.archive", "public.document"},
        {"mp4", "public.mpeg-4", "public.movie", "public.audio"},
        {"mp3", "public.mp3", "public.audio", "public.movie"},
        {"pdf", "com.adobe.pdf", "public.document", "public.image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string id = types.identifierForExtension(c.extension);
        EXPECT_EQ(id, c.identifier);
        EXPECT_TRUE(types.conformsTo(id, c.conformsTo));
        EXPECT_FALSE(types.conformsTo(id, c.notConformsTo));
        // Every tree starts with the identifier it was asked for.
        EXPECT_EQ(types.tree(id).front(), id);
    }
    // An unknown extension maps to no identifier.
    EXPECT_EQ(types.identifierForExtension("nosuch"), "");

    // Scanners test trees by substring: a disk image must not read as a picture, a word-processing
    // file must read as a document.
    EXPECT_FALSE(treeHas(types.tree("public.disk-image"), "image", "-image"));
    // Filtering out -image keeps disk images from counting as pictures, while a PNG's tree still
    // holds a plain image ancestor.
    EXPECT_TRUE(treeHas(types.tree("public.png"), "image", "-image"));
    EXPECT_TRUE(treeHas(types.tree(types.identifierForExtension("docx")), "document"));
    EXPECT_FALSE(treeHas(types.tree(types.identifierForExtension("docx")), "archive"));
}

TEST(ContentTypes, ItemsOnDiskByKindExtensionAndContent) {
    testsupport::TempDir dir;
    // The extension decides here, because these bytes are not real image data.
    dir.write("photo.JPEG", "not really a jpeg");
    // The explicit length of 33 is needed because the data holds zero bytes that would cut a C
    // string short.
    dir.write("noext-png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89", 33));
    dir.write("noext-pdf", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    dir.write("noext-text", "just some words\nand another line\n");
    // An unrecognized extension falls back to the content, which reads as plain text.
    dir.write("unknown.qqq", "plain words in a file with a strange extension\n");
    // The file inside only makes the folder exist; the folder is then classified by its extension
    // rather than as a plain folder.
    dir.write("Photos Library.photoslibrary/database/x", "");
    dir.write("folder/x", "");
    dir.write("bundle.pkg/x", "");
    // The link is identified as a symlink, not as the file it points to.
    std::filesystem::create_symlink("photo.JPEG", dir.path() / "link");

    struct Case {
        const char* name;
        const char* identifier;
    };
    const std::vector<Case> cases = {
        {"photo.JPEG", "public.jpeg"},
        {"noext-png", "public.png"},
        {"noext-pdf", "com.adobe.pdf"},
        {"noext-text", "public.plain-text"},
        {"unknown.qqq", "public.plain-text"},
        {"Photos Library.photoslibrary", "com.apple.photos.library"},
        {"folder", "public.folder"},
        {"bundle.pkg", "com.apple.package"},
        {"link", "public.symlink"},
    };
    const ContentTypes& types = ContentTypes::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(types.identifierForPath((dir.path() / c.name).string()), c.identifier);
    }
    // Packages are not plain folders, so walks that enter only "public.folder" pass them over.
    EXPECT_FALSE(treeHas(types.treeForPath((dir.path() / "Photos Library.photoslibrary").string()), "public.folder"));
    EXPECT_TRUE(treeHas(types.treeForPath((dir.path() / "folder").string()), "public.folder"));
}

TEST(ContentTypes, ExtensionOfAName) {
    struct Case {
        const char* path;
        const char* extension;
    };
    // A leading dot alone, a dot in a parent folder and a trailing dot all give no extension. The
    // result is lowercased, and a trailing slash is ignored.
    for (const Case& c : std::vector<Case>{{"a.TXT", "txt"},
                                           {"/x/y/archive.tar.gz", "gz"},
                                           {".bashrc", ""},
                                           {"/dir.d/file", ""},
                                           {"trailing.", ""},
                                           {"/x/Tool.app/", "app"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ContentTypes::extensionOf(c.path), c.extension);
    }
}

TEST(ContentTypes, ContentIsSniffedRightFromManyThreadsAtOnce) {
    testsupport::TempDir dir;
    dir.write("noext-pdf", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    dir.write("noext-text", "just some words\nand another line\n");
    const ContentTypes& types = ContentTypes::shared();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Alternating on t + i makes every thread interleave both files, so lookups of
                // different content overlap in time.
                const bool pdf = (t + i) % 2 == 0;
                const auto found = types.identifierForPath((dir.path() / (pdf ? "noext-pdf" : "noext-text")).string());
                // Mismatches are counted rather than asserted inside the threads and are checked
                // once after all threads join.
                if (found != (pdf ? "com.adobe.pdf" : "public.plain-text")) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
