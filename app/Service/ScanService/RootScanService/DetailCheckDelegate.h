#pragma once

#include "engine/core/FileInformation.h"

// Declared for the detail list and its cells; nothing adopts it or calls it.
class DetailCheckDelegate {
public:
    virtual ~DetailCheckDelegate() = default;
    virtual void detailCheckChanged(const kelvra::FileInformationPtr& detailInfo) = 0;
};
