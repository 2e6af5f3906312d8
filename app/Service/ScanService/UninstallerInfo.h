#pragma once

#include "engine/core/CategoryInformation.h"

#include <optional>
#include <string>

// A row record the uninstaller declares for an application; the screens read the driver's nodes
// instead, so nothing builds one yet.
struct UninstallerInfo {
    explicit UninstallerInfo(std::string name) : name(std::move(name)) {}

    std::string name;
    bool status = false;
    std::optional<bool> isCheck;
    bool isProcessing = true;
    kelvra::CategoryInformationPtr categoryInfo;
};
