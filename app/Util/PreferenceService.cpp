/*
 * Names the shared settings suite and its keys, and reads and writes three settings through it.
 * Every accessor opens the suite again through def(). Each key is built once from the suite name,
 * so a host identifier "H" gives the key "H.UserDefaults.DuplicateKey".
 */
#include "Util/PreferenceService.h"

#include "platform/foundation/Bundle.h"

using platform::foundation::Bundle;
using platform::foundation::UserDefaults;

std::string PreferenceService::hostBundleIdentifier() {
    // A missing entry, or one that is not text, falls through to the built-in suite name.
    if (auto host = Bundle::main().infoString("Host Bundle Identifier")) return *host + ".UserDefaults";
    return "com.kelvra.KelvraZadiror.UserDefaults";
}

UserDefaults PreferenceService::def() {
    // When opening the suite fails, values go to the process's standard defaults instead of the
    // shared suite.
    if (auto suite = UserDefaults::suite(hostBundleIdentifier())) return *suite;
    return UserDefaults::standard();
}

const std::string& PreferenceService::uninstallerKey() {
    static const std::string key = hostBundleIdentifier() + ".isUninstallerMonitorTrashKey";
    return key;
}

const std::string& PreferenceService::duplicateKey() {
    static const std::string key = hostBundleIdentifier() + ".DuplicateKey";
    return key;
}

const std::string& PreferenceService::similarPhotoKey() {
    static const std::string key = hostBundleIdentifier() + ".SimilarPhotoKey";
    return key;
}

void PreferenceService::setIsUninstallerTrashMonitor(bool value) {
    def().set(uninstallerKey(), value);
}

bool PreferenceService::getIsUninstallerTrashMonitor() {
    return def().boolean(uninstallerKey()).value_or(false);
}

void PreferenceService::setDuplicate(std::int64_t value) {
    def().set(duplicateKey(), value);
}

std::int64_t PreferenceService::getDuplicate() {
    return def().integer(duplicateKey()).value_or(512);
}

void PreferenceService::setSimilarPhoto(std::int64_t value) {
    def().set(similarPhotoKey(), value);
}

std::int64_t PreferenceService::getSimilarPhoto() {
    return def().integer(similarPhotoKey()).value_or(3);
}
