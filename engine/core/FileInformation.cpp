/*
 * Builds scan records and gives them two identities. hashValueString is a text key built from the
 * numbers captured at construction or at the last setFinderID. operator== and hash instead read
 * finderID, parentFinderID, size and URL as they are now.
 */
#include "engine/core/FileInformation.h"

#include <array>
#include <charconv>
#include <functional>

#include "engine/core/CategoryInformation.h"

namespace kelvra {

// The given parentFinderID and size also become the hashed values, so hashValueString uses them
// until setFinderID is first called.
FileInformation::FileInformation(std::int64_t state, std::int64_t finderID, std::int64_t parentFinderID,
                                 std::string title, ImageName icon, std::int64_t size, Date date,
                                 platform::foundation::URL url, const std::string& /*description*/, bool canDelete,
                                 bool removeCategory, std::any attachInformation,
                                 std::vector<FileInformationPtr> childrens,
                                 const CategoryInformationPtr& parentCategoryInfo, std::int64_t fileKind,
                                 std::int64_t levelInt, const FileInformationPtr& parentFileInfo)
    : state(state),
      attachInformation(std::move(attachInformation)),
      parentFinderID(parentFinderID),
      finderID_(finderID),
      hashedParentFinderID_(parentFinderID),
      hashedSize_(size),
      size(size),
      parentCategoryInfo(parentCategoryInfo),
      parentFileInfo(parentFileInfo),
      title(std::move(title)),
      url(std::move(url)),
      icon(std::move(icon)),
      date(date),
      canDelete(canDelete),
      removeCategory(removeCategory),
      childrens(std::move(childrens)),
      fileKind(fileKind),
      levelInt(levelInt) {}

void FileInformation::setFinderID(std::int64_t value) {
    finderID_ = value;
    hashedParentFinderID_ = parentFinderID;
    hashedSize_ = size;
}

std::string FileInformation::hashValueString() const {
    // Each int64 needs at most 20 characters, as -9223372036854775808 does, plus a colon, so three
    // numbers need 3 × 21 = 63.
    std::array<char, 3 * 21> numbers;
    char* end = numbers.data() + numbers.size();
    char* at = numbers.data();
    for (const std::int64_t number : {finderID_, hashedParentFinderID_, hashedSize_}) {
        at = std::to_chars(at, end, number).ptr;
        *at++ = ':';
    }
    const std::string& address = url.absoluteString();
    std::string text;
    text.reserve(static_cast<std::size_t>(at - numbers.data()) + address.size());
    text.append(numbers.data(), at).append(address);
    return text;
}

bool FileInformation::operator==(const FileInformation& other) const {
    // Reads the live parentFinderID and size, so it can disagree with hashValueString once either
    // of them changes.
    return finderID_ == other.finderID_ && parentFinderID == other.parentFinderID && size == other.size &&
           url == other.url;
}

// Combines the same four fields that operator== compares, so equal records hash alike; none of
// them may change while a record is held in a PtrHash set or map.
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
