#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"

namespace kelvra {

// Reads a Photos library package copied from the platform that makes them: its database ties each
// master picture to its derivative files. Nothing inside the package is ever created or changed: the
// database opens read-only, only when it exists, and every value is bound.
class PhotosLibraryReader {
public:
    using URL = platform::foundation::URL;
    // Picture key → file list: the master (or first file) first, the file to fingerprint last.
    using Batch = std::map<std::string, std::vector<URL>>;

    // One package: the master layout when the database has a master table, else the grouped layout
    // of the package's pictures in `libraryPictureSet`. An unopenable database gives an empty batch.
    static Batch readLibrary(const std::string& library, const std::set<std::string>& libraryPictureSet);

    // Every item below a folder, hidden items and package contents included, in the walk's byte
    // order; nothing when the folder is absent or unreadable.
    static std::vector<URL> getPhotos(const URL& folder);

    // The derivative folder of a version id: <library>/resources/proxies/derivatives/<D>/00/<hex>.
    static std::string derivativeFolder(const std::string& library, long long versionId);
};

}  // namespace kelvra
