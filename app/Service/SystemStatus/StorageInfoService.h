#pragma once

#include <string>

namespace app {

class StorageInfoService {
public:
    // The main volume's free space now, as the shared byte-count text ("12.34 GB").
    static std::string getStorageInfo();
};

}  // namespace app
