/*
 * Checks that URLResourceValues::read fills only the fields for the keys it is asked for, and
 * leaves the rest empty. It also checks that a content type comes from a file's bytes when the
 * name has no extension, that folders report no size, and that a missing path gives no result at
 * all.
 */
#include "engine/core/URLResourceValues.h"

#include <gtest/gtest.h>

#include "TempDir.h"

using kelvra::URLResourceKey;
using kelvra::URLResourceValues;

TEST(URLResourceValues, OnlyTheAskedKeysAreRead) {
    testsupport::TempDir dir;
    // The name has no extension, so the expected public.png type below can only come from these
    // sixteen bytes.
    const std::string png = dir.write("picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)).string();

    auto few = URLResourceValues::read(png, {URLResourceKey::FileSize, URLResourceKey::IsDirectory});
    ASSERT_TRUE(few);
    EXPECT_EQ(few->fileSize, 16);
    EXPECT_EQ(few->isDirectory, false);
    EXPECT_FALSE(few->localizedName);
    EXPECT_FALSE(few->isPackage);
    EXPECT_FALSE(few->creationDate);
    EXPECT_FALSE(few->contentType);
    EXPECT_FALSE(few->effectiveIcon);

    auto typed = URLResourceValues::read(png, {URLResourceKey::ContentType, URLResourceKey::ContentTypeTree,
                                               URLResourceKey::EffectiveIcon, URLResourceKey::LocalizedName});
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->localizedName, "picture");
    EXPECT_EQ(typed->contentType, "public.png");
    ASSERT_TRUE(typed->contentTypeTree);
    EXPECT_EQ(typed->contentTypeTree->front(), "public.png");
    // The icon is named without reading the file, so it stays generic for a file without extension.
    EXPECT_EQ(typed->effectiveIcon, "text-x-generic");

    auto folder = URLResourceValues::read(dir.path().string(), {URLResourceKey::FileSize, URLResourceKey::IsDirectory,
                                                                URLResourceKey::EffectiveIcon});
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->isDirectory, true);
    // FileSize was asked for, yet a folder gets no size: the key alone does not make the field
    // present.
    EXPECT_FALSE(folder->fileSize.has_value());
    EXPECT_EQ(folder->effectiveIcon, "folder");

    // A missing path makes read return an empty result rather than a record with empty fields.
    EXPECT_FALSE(URLResourceValues::read((dir.path() / "missing").string(), {URLResourceKey::FileSize}));
}
