#pragma once

#include "Model/ShrederInfoStatus.h"
#include "kit/Image.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <optional>
#include <string>

// An item of the shredder's job list: picked (selected) and waiting until a shred reports on it.
class ShrederInfoModel {
public:
    ShrederInfoModel(int id, std::string name, platform::foundation::URL path, std::int64_t size,
                     std::optional<kit::Image> icon);

    int id;
    std::string name;
    platform::foundation::URL path;
    std::int64_t size;
    std::optional<kit::Image> icon;
    bool isSelected = true;
    ShrederInfoStatus status = ShrederInfoStatus::waiting;
};
