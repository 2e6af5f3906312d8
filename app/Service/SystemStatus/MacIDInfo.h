#pragma once

#include <string>

#include "platform/foundation/PropertyList.h"

namespace app {

// The bundle's table of model identifiers and their display names ("MacIDsList.plist").
// Read afresh on every access, so a changed file is seen by the next lookup.
class MacIDInfo {
public:
    // The whole table; empty when the resource is missing or its root is no dictionary.
    static platform::foundation::PropertyList::Dictionary allSettings();
    // The name of `valueOf` when the table holds a text for it (whole text, with case), else "MacBook".
    static std::string getString(const std::string& valueOf);
};

}  // namespace app
