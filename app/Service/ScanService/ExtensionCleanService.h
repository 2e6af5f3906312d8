#pragma once

// The extensions tool has no clean step: switching an item is done from its review screen. The class
// is kept for the feature's set of drivers; nothing makes one.
class ExtensionCleanService {
public:
    ExtensionCleanService() = default;
};
