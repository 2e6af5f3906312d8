/*
 * Builds result trees shaped like the similar-image search's output: picture leaves, groups whose
 * size is the sum of their pictures and whose pictures point back to them, and an "All" category
 * over the groups. groupsOf makes uniform groups whose pictures all start in state 5, so any state
 * the code under test writes is visible. The similar-image driver test feeds these trees to the
 * driver as engine answers.
 */
#pragma once

#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/core/FileInformation.h"
#include "platform/foundation/URL.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

// Result trees shaped as the similar-image search leaves them: "All" over groups over pictures.
namespace similartree {

// The title is the last path component, and the picture has no children and no parent until group
// sets one.
inline kelvra::FileInformationPtr picture(const std::string& path, std::int64_t state, std::int64_t size) {
    const auto url = platform::foundation::URL::fileURL(path, false);
    return std::make_shared<kelvra::FileInformation>(state, 1, 0, url.lastPathComponent(), "", size, kelvra::Date{},
                                                     url, "", true, false, std::any{},
                                                     std::vector<kelvra::FileInformationPtr>{}, nullptr, 1, 0, nullptr);
}

// The group's size is the sum of its pictures' sizes; the pictures are moved into childrens.
inline kelvra::FileInformationPtr group(std::int64_t state, std::vector<kelvra::FileInformationPtr> pictures) {
    std::int64_t size = 0;
    for (const auto& p : pictures) size += p->size;
    auto made = std::make_shared<kelvra::FileInformation>(state, 1, 0, "group", "", size, kelvra::Date{},
                                                          platform::foundation::URL(), "", true, false, std::any{},
                                                          std::move(pictures), nullptr, 1, 0, nullptr);
    // The parent link can only be set once the group's shared pointer exists, so it is done after
    // make_shared.
    for (const auto& p : made->childrens) p->parentFileInfo = made;
    return made;
}

// Groups of the given sizes, pictures named /pictures/g<group>-<index>.jpg of 100 bytes, all in state 5
// so any state the code under test writes shows.
inline std::vector<kelvra::FileInformationPtr> groupsOf(const std::vector<int>& sizes) {
    // For example, {2, 2, 5} gives three groups of 200, 200 and 500 bytes, nine pictures in all.
    std::vector<kelvra::FileInformationPtr> groups;
    for (std::size_t g = 0; g < sizes.size(); ++g) {
        std::vector<kelvra::FileInformationPtr> pictures;
        for (int i = 0; i < sizes[g]; ++i) {
            pictures.push_back(picture("/pictures/g" + std::to_string(g) + "-" + std::to_string(i) + ".jpg", 5, 100));
        }
        groups.push_back(group(5, std::move(pictures)));
    }
    return groups;
}

// The category also starts in state 5 and takes ownership of the groups.
inline kelvra::CategoryInformationPtr all(std::vector<kelvra::FileInformationPtr> groups) {
    return std::make_shared<kelvra::CategoryInformation>(5, 1, "All", "", 0, "", 5,
                                                         std::vector<platform::foundation::URL>{}, std::move(groups),
                                                         nullptr, std::any{}, 1, false);
}

}  // namespace similartree
