/*
 * Builds a category record and keeps its identity digest tied to its finderID. The constructor
 * fills every field first, then setFinderID derives hashValueString from identityText, so the
 * first digest is taken of the stored members.
 */
#include "engine/core/CategoryInformation.h"

#include "engine/core/FeatureInformation.h"
#include "engine/core/MD5.h"

namespace kelvra {

CategoryInformation::CategoryInformation(std::int64_t state, std::int64_t finderID, std::string title, ImageName icon,
                                         std::int64_t size, std::string description, std::int64_t kind,
                                         std::vector<platform::foundation::URL> urls,
                                         std::vector<FileInformationPtr> childrens,
                                         const FeatureInformationPtr& featureInfo, std::any attachInfomation,
                                         std::int64_t levelInt, bool needRemoveCategory)
    : state(state),
      title(std::move(title)),
      icon(std::move(icon)),
      size(size),
      description(std::move(description)),
      kind(kind),
      urls(std::move(urls)),
      childrens(std::move(childrens)),
      featureInfo(featureInfo),
      attachInfomation(std::move(attachInfomation)),
      levelInt(levelInt),
      needRemoveCategory(needRemoveCategory),
      finderID_(finderID) {
    // Called only after the members are set, because identityText reads the members, and the
    // parameters have already been moved from.
    setFinderID(finderID);
}

std::string CategoryInformation::identityText() const {
    std::string list = "[";
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (i > 0) list += ", ";
        list += urls[i].absoluteString();
    }
    list += "]";
    return std::to_string(finderID_) + ":" + std::to_string(kind) + ":" + std::to_string(size) + ":" + list + ":" +
           std::to_string(childrens.size());
}

void CategoryInformation::setFinderID(std::int64_t value) {
    finderID_ = value;
    hashValueString = MD5(identityText());
}

}  // namespace kelvra
