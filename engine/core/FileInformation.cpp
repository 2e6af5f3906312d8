#include "engine/core/FileInformation.h"

#include <functional>

#include "engine/core/CategoryInformation.h"

namespace kelvra {

FileInformation::FileInformation(std::int64_t state, std::int64_t finderID, std::int64_t parentFinderID,
                                 std::string title, ImageName icon, std::int64_t size, Date date,
                                 platform::foundation::URL url, const std::string& /*description*/, bool canDelete,
                                 bool removeCategory, std::any attachInformation,
                                 std::vector<FileInformationPtr> childrens,
                                 const CategoryInformationPtr& parentCategoryInfo, std::int64_t fileKind,
                                 std::int64_t levelInt, const FileInformationPtr& parentFileInfo)
    : state(state),
      parentFinderID(parentFinderID),
      title(std::move(title)),
      icon(std::move(icon)),
      size(size),
      date(date),
      url(std::move(url)),
      canDelete(canDelete),
      removeCategory(removeCategory),
      attachInformation(std::move(attachInformation)),
      childrens(std::move(childrens)),
      parentCategoryInfo(parentCategoryInfo),
      fileKind(fileKind),
      levelInt(levelInt),
      parentFileInfo(parentFileInfo),
      finderID_(finderID) {
    setFinderID(finderID);
}

void FileInformation::setFinderID(std::int64_t value) {
    finderID_ = value;
    hashValueString = std::to_string(finderID_) + ":" + std::to_string(parentFinderID) + ":" + std::to_string(size) +
                      ":" + url.absoluteString();
}

bool FileInformation::operator==(const FileInformation& other) const {
    return finderID_ == other.finderID_ && parentFinderID == other.parentFinderID && size == other.size &&
           url == other.url;
}

std::size_t FileInformation::hash() const {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::int64_t>()(finderID_));
    combine(std::hash<std::int64_t>()(parentFinderID));
    combine(std::hash<std::int64_t>()(size));
    combine(std::hash<platform::foundation::URL>()(url));
    return seed;
}

}  // namespace kelvra
