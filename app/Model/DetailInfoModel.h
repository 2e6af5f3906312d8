#pragma once

#include "engine/core/FileInformation.h"

// A file paired with a flag. Kept for the lists; nothing uses it yet.
class DetailInfoModel {
public:
    explicit DetailInfoModel(kelvra::FileInformationPtr detailInfo) : detailInfo(std::move(detailInfo)) {}
    virtual ~DetailInfoModel() = default;

    bool status = false;
    kelvra::FileInformationPtr detailInfo;

    // Ticks (true) or unticks the file and its direct children, each only when its state is 0 or
    // more and its size is not 0; deeper levels and `status` are left alone.
    virtual void changeCheckState(bool state);
};
