/*
 * Builds batches of picture files from a Photos library package. When the package's database
 * exists and its RKMaster table can be read, each picture under "<library>/Masters/" is looked up
 * through RKMaster and then RKVersion to get a version id. The hex form of that id names a
 * derivative folder, and the master plus every item of that folder become one batch entry. Without
 * a database or a readable master table, pictures are grouped by the start of their file names
 * instead. The database is checked for existence before it is opened and is closed before the
 * batch is returned.
 */
#include "engine/similar/PhotosLibraryReader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "engine/core/SqliteTool.h"
#include "engine/similar/PicturePaths.h"
#include "platform/foundation/DirectoryEnumerator.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;

namespace {

void removeAll(std::string& text, const std::string& part) {
    // An empty part would loop forever, because find matches an empty string at every position and
    // erasing zero characters never advances.
    if (part.empty()) return;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// The whole text must be a base-10 number, with an optional leading '-'. Empty text, trailing
// characters ("12a"), a leading '+' or space, or a value beyond long long all give nullopt.
std::optional<long long> decimal(const std::string& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Only paths containing `library` anywhere, not only as a prefix, take part. The key is the file
// name without its last extension, cut at the first underscore: ".../1234_thumb.jpg" gives "1234".
PhotosLibraryReader::Batch groupedLayout(const std::string& library, const std::set<std::string>& pictures) {
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& path : pictures) {
        if (path.find(library) == std::string::npos) continue;
        std::string key = withoutExtension(lastComponent(path));
        // A name with no underscore gives npos, so the whole name is kept.
        key = key.substr(0, key.find('_'));
        groups[key].push_back(path);
    }
    PhotosLibraryReader::Batch batch;
    for (auto& [key, paths] : groups) {
        // After sorting, each key's files are in byte order, and the map orders the keys the same
        // way.
        std::sort(paths.begin(), paths.end());
        auto& list = batch[key];
        for (const auto& path : paths) list.push_back(platform::foundation::URL::fileURL(path, false));
    }
    return batch;
}

}  // namespace

// The id is printed as lower-case hex without padding, and a negative id becomes its 64-bit
// unsigned form. D is the first two hex digits when there are four or more, "0" plus the first
// digit when there are three, and "00" otherwise. For example, 0x1a2b gives
// ".../derivatives/1a/00/1a2b", 0x2f5 gives ".../02/00/2f5", and 0x7 gives ".../00/00/7".
std::string PhotosLibraryReader::derivativeFolder(const std::string& library, long long versionId) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(versionId));
    const std::string h = hex;
    std::string d = "00";
    if (h.size() == 3) d = std::string("0") + h[0];
    if (h.size() >= 4) d = h.substr(0, 2);
    return library + "/resources/proxies/derivatives/" + d + "/00/" + h;
}

PhotosLibraryReader::Batch PhotosLibraryReader::readLibrary(const std::string& library,
                                                            const std::set<std::string>& libraryPictureSet) {
    const std::string database = library + "/database/photos.db";
    // A missing database is never opened: opening may create it inside the package.
    if (!itemExists(database)) return groupedLayout(library, libraryPictureSet);
    SqliteTool tool;
    // A database that exists but will not open read-only gives an empty batch, not the grouped
    // layout.
    if (!tool.openDB(database, SqliteTool::OpenMode::readOnly)) return {};
    Batch batch;
    // This query only tests that RKMaster can be read. Its failure, for example when there is no
    // such table, switches to the grouped layout.
    if (!tool.executionSQL("select * from RKMaster;").first) {
        batch = groupedLayout(library, libraryPictureSet);
    } else {
        const std::string masters = library + "/Masters/";
        for (const auto& path : libraryPictureSet) {
            // In this branch, pictures outside the Masters folder are left out of the batch
            // entirely.
            if (path.find(masters) == std::string::npos) continue;
            std::string imagePath = path;
            // This turns the path into the relative form kept in RKMaster:
            // "<lib>/Masters/2019/a.jpg" becomes "2019/a.jpg".
            removeAll(imagePath, masters);
            const auto masterRows =
                tool.queryDBData("select modelId from RKMaster where imagePath = ?", {imagePath});
            // Only the first row is used. No row, or a row without a modelId column, skips the
            // picture.
            if (masterRows.empty() || !masterRows.front().count("modelId")) continue;
            const std::string& masterId = masterRows.front().at("modelId");
            SqliteValue masterValue = masterId;
            // The id comes back as text. It is bound as a 64-bit integer when the whole text
            // parses as decimal, and as the text otherwise.
            if (auto number = decimal(masterId)) masterValue = static_cast<std::int64_t>(*number);
            const auto versionRows =
                tool.queryDBData("select modelId from RKVersion where masterId = ?", {masterValue});
            if (versionRows.empty() || !versionRows.front().count("modelId")) continue;
            const auto versionId = decimal(versionRows.front().at("modelId"));
            // A version id that is not decimal skips the picture.
            if (!versionId) continue;
            // A missing derivative folder lists nothing, so the master then stands alone in its
            // entry.
            const auto derivatives = getPhotos(URL::fileURL(derivativeFolder(library, *versionId), true));
            // The key is the master's file name followed by each derivative's name in walk order,
            // e.g. "a.jpg" + "d1.jpg" + "d2.jpg" gives "a.jpgd1.jpgd2.jpg". Two masters that
            // produce the same key are appended into one list.
            std::string key = lastComponent(path);
            for (const auto& derivative : derivatives) key += derivative.lastPathComponent();
            auto& list = batch[key];
            list.push_back(URL::fileURL(path, false));
            list.insert(list.end(), derivatives.begin(), derivatives.end());
        }
    }
    // closeDB is reached on both branches once the database has opened.
    tool.closeDB(database);
    return batch;
}

// Folders inside the walk come back as entries of their own with directory URLs, so callers
// receive more than picture files.
std::vector<platform::foundation::URL> PhotosLibraryReader::getPhotos(const URL& folder) {
    std::vector<URL> items;
    DirectoryEnumerator walk(folder.path(), EnumerationOptions::None);
    if (!walk.isOpen()) return items;
    while (const auto* entry = walk.next()) items.push_back(URL::fileURL(entry->path, entry->isDirectory()));
    return items;
}

}  // namespace kelvra
