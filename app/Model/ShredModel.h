#pragma once

#include "kit/Image.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One item picked for shredding, shared by reference between the shred list, its data source and the
// screens. The size is measured once, when the item is made: a folder counts everything below it, and
// a link (picked, or met inside a picked folder) counts as itself, since shredding removes the link and
// never touches its target. Main thread only.
class ShredModel {
public:
    explicit ShredModel(const platform::foundation::URL& url);

    // The last outcome's ShredStatus raw value; none until a shred reported on the item.
    std::optional<int> shredState;
    std::string description;
    int state = 0;  // 1 checked (to be shredded), 0 not

    const platform::foundation::URL url;
    const std::string title;  // the last path component, as the file system spells it
    const kit::Image image;
    const std::int64_t size;

    // What a shred of `path` removes, in bytes, links counted as themselves; 0 when nothing is there.
    static std::int64_t sizeOf(const platform::foundation::URL& url);
};

using ShredModelPtr = std::shared_ptr<ShredModel>;
