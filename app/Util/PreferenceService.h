#pragma once

#include "platform/foundation/UserDefaults.h"

#include <cstdint>
#include <string>

// The settings suite of both applications and the three settings the preference tabs write.
// Every read and write opens the suite anew, so a value written by the other application is seen
// at the next read.
class PreferenceService {
public:
    PreferenceService() = delete;

    // "<Host Bundle Identifier>.UserDefaults", or "com.kelvra.KelvraZadiror.UserDefaults" when the
    // main bundle's Info.plist has no text under that key.
    static std::string hostBundleIdentifier();
    // The suite named hostBundleIdentifier(), or the standard defaults when it cannot be opened.
    static platform::foundation::UserDefaults def();

    static const std::string& uninstallerKey();
    static const std::string& duplicateKey();
    static const std::string& similarPhotoKey();

    static void setIsUninstallerTrashMonitor(bool value);
    static bool getIsUninstallerTrashMonitor();  // false when unset
    // Size limit of the duplicate search in KiB; 512 when unset.
    static void setDuplicate(std::int64_t value);
    static std::int64_t getDuplicate();
    // Similarity level of the similar-image search; 3 when unset. Not clamped.
    static void setSimilarPhoto(std::int64_t value);
    static std::int64_t getSimilarPhoto();
};
