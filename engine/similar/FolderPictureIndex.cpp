/*
 * Walks a folder tree once and returns the matching paths, one per line: image files or Photos
 * library packages, chosen by the query. Hidden entries are skipped, and the stop test is checked
 * before each entry, so a stop returns what was gathered so far.
 */
#include "engine/similar/FolderPictureIndex.h"

#include "platform/foundation/ContentTypes.h"
#include "platform/foundation/DirectoryEnumerator.h"

namespace kelvra {

using platform::foundation::ContentTypes;
using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;

namespace {

constexpr const char* kPhotosLibrary = "com.apple.photos.library";

}  // namespace

std::string FolderPictureIndex::run(Query query, const std::string& folder, const StopTest& isStopped) {
    std::string output;
    const ContentTypes& types = ContentTypes::shared();
    DirectoryEnumerator walk(folder, EnumerationOptions::SkipHidden, {}, true);
    while (const auto* entry = walk.next()) {
        if (isStopped && isStopped()) break;
        const std::string extension = ContentTypes::extensionOf(entry->name);
        if (entry->isDirectory()) {
            // Ordinary folders are walked into; other packages are skipped whole, while a Photos
            // library is listed for its query and still walked into.
            if (!ContentTypes::isPackageExtension(extension)) continue;
            const bool library = types.identifierForExtension(extension) == kPhotosLibrary;
            if (!library) {
                walk.skipDescendants();
                continue;
            }
            if (query == Query::PhotosLibraries) output += entry->path + "\n";
            continue;
        }
        // Only entries reported as regular files are kept for images, and an extension with no
        // known type identifier never matches.
        if (query != Query::Images || entry->status.type != platform::foundation::FileType::Regular) continue;
        const std::string identifier = types.identifierForExtension(extension);
        if (!identifier.empty() && types.conformsTo(identifier, "public.image")) output += entry->path + "\n";
    }
    return output;
}

}  // namespace kelvra
