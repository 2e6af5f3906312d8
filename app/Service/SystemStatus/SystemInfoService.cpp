/*
 * Turns the machine's model identifier into a display name by looking it up in MacIDInfo's
 * settings table.
 */
#include "Service/SystemStatus/SystemInfoService.h"

#include "Service/SystemStatus/MacIDInfo.h"
#include "Service/SystemStatus/SystemInfo.h"

namespace app {

std::string SystemInfoService::getMacInfo(const std::filesystem::path& root) {
    const std::string model = System::model(root);
    const auto table = MacIDInfo::allSettings();
    const auto found = table.find(model);
    // Only an entry holding a string counts; otherwise the raw identifier is shown, or
    // MacIDInfo::getString's answer when the identifier is empty.
    if (found != table.end() && found->second.string()) return *found->second.string();
    return model.empty() ? MacIDInfo::getString(model) : model;
}

}  // namespace app
