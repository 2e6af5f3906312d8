/*
 * Looks up display names for model identifiers in the bundle's "MacIDsList" property list; each
 * lookup reads and parses the file again.
 */
#include "Service/SystemStatus/MacIDInfo.h"

#include "platform/foundation/Bundle.h"

namespace app {

using platform::foundation::Bundle;
using platform::foundation::PropertyList;

PropertyList::Dictionary MacIDInfo::allSettings() {
    const auto path = Bundle::main().resourcePath("MacIDsList", "plist");
    if (!path) return {};
    const auto table = PropertyList::readFile(*path);
    // A file that cannot be read or parsed gives the same empty table as a missing one.
    if (!table || !table->dictionary()) return {};
    return *table->dictionary();
}

std::string MacIDInfo::getString(const std::string& valueOf) {
    const auto table = allSettings();
    const auto found = table.find(valueOf);
    // An entry that is missing or not a text falls back to "MacBook".
    if (found != table.end() && found->second.string()) return *found->second.string();
    return "MacBook";
}

}  // namespace app
