/*
 * Builds URLResourceValues from an item's file attributes, filling only the fields whose key is in
 * the set and leaving every other field absent. read fetches the attributes for a path and passes
 * them to from, which does the per-key mapping. Icon names, content-type trees and type
 * descriptions come from the shared ContentTypes registry.
 */
#include "engine/core/URLResourceValues.h"

#include "platform/foundation/ContentTypes.h"

namespace kelvra {

using platform::foundation::ContentTypes;
using platform::foundation::FileAttributes;

std::optional<URLResourceValues> URLResourceValues::read(const std::string& path, const URLResourceKeySet& keys) {
    std::optional<FileAttributes> attributes = FileAttributes::read(path);
    // An unreadable item gives no value set at all, rather than one with every field absent.
    if (!attributes) return std::nullopt;
    return from(*attributes, keys);
}

URLResourceValues URLResourceValues::from(const FileAttributes& attributes, const URLResourceKeySet& keys) {
    URLResourceValues values;
    using Key = URLResourceKey;
    // Each field is set only when its key is asked for: keys {FileSize, Path} fill fileSize and
    // path and leave every other field nullopt.
    if (keys.contains(Key::LocalizedName)) values.localizedName = attributes.name();
    if (keys.contains(Key::FileSize)) values.fileSize = attributes.size();
    if (keys.contains(Key::FileAllocatedSize)) values.fileAllocatedSize = attributes.allocatedSize();
    if (keys.contains(Key::IsDirectory)) values.isDirectory = attributes.isDirectory();
    if (keys.contains(Key::IsPackage)) values.isPackage = attributes.isPackage();
    if (keys.contains(Key::IsRegularFile)) values.isRegularFile = attributes.isRegular();
    if (keys.contains(Key::IsHidden)) values.isHidden = attributes.isHidden();
    if (keys.contains(Key::IsSymbolicLink)) values.isSymbolicLink = attributes.isSymlink();
    if (keys.contains(Key::Path)) values.path = attributes.path();
    if (keys.contains(Key::CreationDate)) values.creationDate = attributes.creationDate();
    if (keys.contains(Key::ContentModificationDate)) values.contentModificationDate = attributes.modificationDate();
    if (keys.contains(Key::EffectiveIcon)) {
        // Every walked item asks for its icon: name it from kind and extension, without reading it.
        const ContentTypes& types = ContentTypes::shared();
        // The icon is chosen from the path and the directory and link flags, not from contentType,
        // so asking for an icon alone never triggers the content-type read below.
        values.effectiveIcon = types.iconName(
            types.identifierForFile(attributes.path(), attributes.isDirectory(), attributes.isSymlink(), false));
    }
    if (keys.contains(Key::ContentType) || keys.contains(Key::ContentTypeTree) ||
        keys.contains(Key::LocalizedTypeDescription)) {
        // The content type is fetched only when at least one of the three type keys is asked for,
        // and is then fetched once for all of them.
        const std::string& type = attributes.contentType();
        if (keys.contains(Key::ContentType)) values.contentType = type;
        // The tree and the description are both derived from the same type string.
        if (keys.contains(Key::ContentTypeTree)) values.contentTypeTree = ContentTypes::shared().tree(type);
        if (keys.contains(Key::LocalizedTypeDescription)) {
            values.localizedTypeDescription = ContentTypes::shared().description(type);
        }
    }
    return values;
}

}  // namespace kelvra
