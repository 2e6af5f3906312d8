#pragma once

#include <filesystem>
#include <string>

namespace app {

class SystemInfoService {
public:
    // The display name of this machine: the table's name for its model identifier; a machine the
    // table does not know is shown by its own model name, and one without any by "MacBook".
    static std::string getMacInfo(const std::filesystem::path& root = "/");
};

}  // namespace app
