/*
 * Picks the interface language and looks up texts in its table. The code comes from the settings
 * suite or, failing that, from the locale environment variables mapped onto the supported list.
 * getBundle() turns the code into a checked .lproj folder, falling back to "en". getLocalString()
 * loads that folder's table and keeps it in a process-wide slot whose reuse a RecheckGate decides.
 * Storing a language bumps the settings change count, so the kept table is dropped at the next
 * lookup.
 */
#include "Util/SwitchLanguageUtil.h"

#include "Util/LocalizationTable.h"
#include "Util/LogService.h"
#include "Util/PreferenceService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>
#include <utility>

namespace {

std::optional<std::string> folderOf(const std::string& code) {
    // A stored code becomes part of a path only in the expected shape ("../x" never does).
    if (!SwitchLanguageUtil::isValidLanguageCode(code)) return std::nullopt;
    const std::filesystem::path folder =
        std::filesystem::path(platform::foundation::Bundle::main().resourcesDirectory()) / (code + ".lproj");
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder.string();
}

std::string tablePath(const std::string& folder) {
    return folder + "/Localization.strings";
}

struct FoundTable {
    std::mutex mutex;  // guards every member below
    std::shared_ptr<const LocalizationTable::Entries> entries;
    RecheckGate gate;
};

FoundTable& foundTable() {
    static FoundTable found;
    return found;
}

std::string fromEnvironment() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string text(value);
        // LANGUAGE holds a colon-separated list, and only its first entry counts: "de:en" gives
        // "de".
        if (std::string_view(name) == "LANGUAGE") text = text.substr(0, text.find(':'));
        // The C and POSIX locales name no language, so the next variable is tried.
        if (text.empty() || text == "C" || text == "POSIX" || text.rfind("C.", 0) == 0) continue;
        return text;
    }
    return {};
}

}  // namespace

std::string SwitchLanguageUtil::hostBundleIdentifier() {
    return PreferenceService::hostBundleIdentifier();
}

const std::string& SwitchLanguageUtil::localLanguageKey() {
    static const std::string key = hostBundleIdentifier() + ".SwitchLanguageService";
    return key;
}

const void* SwitchLanguageUtil::notificationSender() {
    // The address of this static is the sender's identity; its value is never read.
    static const char sender = 0;
    return &sender;
}

std::string SwitchLanguageUtil::systemPreferredLanguage() {
    std::string locale = fromEnvironment();
    if (locale.empty()) return "en";
    // "zh_TW.UTF-8@euro" → "zh_TW"
    locale = locale.substr(0, locale.find_first_of(".@"));
    // "pt_PT" gives region "PT" and language "pt". Without "_" the region is empty.
    const std::string region = locale.find('_') != std::string::npos ? locale.substr(locale.find('_') + 1) : "";
    const std::string language = locale.substr(0, locale.find('_'));
    if (language == "zh") {
        // The region picks the Hant or Hans script for Chinese. Other regions fall through as
        // "zh-XX", and a bare "zh" stays "zh".
        if (region == "TW" || region == "HK" || region == "MO") return "zh-Hant-" + region;
        if (region == "CN" || region == "SG") return "zh-Hans-" + region;
    }
    std::string tag = locale;
    for (char& c : tag) {
        if (c == '_') c = '-';
    }
    return tag;
}

std::string SwitchLanguageUtil::languageCode(const std::string& preferredLanguage) {
    static const std::array<std::pair<const char*, const char*>, 13> prefixes{{
        {"en", "en"}, {"ja", "ja"}, {"es", "es"}, {"fr", "fr"}, {"de", "de"}, {"zh-Hant", "zh-Hant"},
        {"zh-Hans", "zh-Hans"}, {"ru", "ru"}, {"it", "it"}, {"pl", "pl"}, {"nl", "nl"}, {"ko", "ko"},
        {"pt-PT", "pt"},
    }};
    for (const auto& [prefix, code] : prefixes) {
        // The first prefix that matches wins: "zh-Hant-TW" gives "zh-Hant" and "pt-PT" gives "pt".
        // "pt-BR" and a bare "zh" match nothing and give "en".
        if (preferredLanguage.rfind(prefix, 0) == 0) return code;
    }
    return "en";
}

bool SwitchLanguageUtil::isValidLanguageCode(const std::string& code) {
    // [A-Za-z]{2,3} followed by at most two "-" parts of 2 to 8 letters or digits.
    std::vector<std::string> parts{""};
    for (const char c : code) {
        if (c == '-') {
            parts.emplace_back();
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            parts.back() += c;
        } else {
            return false;
        }
    }
    // "zh-Hans" splits into "zh" and "Hans" and passes. "en-" leaves an empty last part and "" an
    // empty first part, so both are rejected.
    if (parts.size() > 3 || parts[0].size() < 2 || parts[0].size() > 3) return false;
    for (const char c : parts[0]) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].size() < 2 || parts[i].size() > 8) return false;
    }
    return true;
}

std::optional<std::string> SwitchLanguageUtil::userLanguage() {
    return PreferenceService::def().string(localLanguageKey());
}

std::string SwitchLanguageUtil::getCurrentLanguage() {
    if (auto stored = userLanguage()) return *stored;
    return languageCode(systemPreferredLanguage());
}

void SwitchLanguageUtil::initUserLanguage() {
    if (userLanguage()) return;
    PreferenceService::def().set(localLanguageKey(), languageCode(systemPreferredLanguage()));
}

bool SwitchLanguageUtil::setUserLanguage(const std::string& language) {
    const std::string current = getCurrentLanguage();
    std::cout << language << " " << current << std::endl;
    // The comparison also uses the derived code, so choosing the system's own language before
    // anything is stored stores nothing and returns false.
    if (current == language) return false;
    LOG_INFO("Set Lan to {}", language);
    PreferenceService::def().set(localLanguageKey(), language);
    return true;
}

void SwitchLanguageUtil::changeLanguage(const std::string& language) {
    if (setUserLanguage(language)) {
        platform::foundation::NotificationCenter::default_().post(changeLanguageNotification, notificationSender());
    }
}

std::optional<std::string> SwitchLanguageUtil::getBundle() {
    if (auto folder = folderOf(getCurrentLanguage())) {
        std::error_code error;
        if (std::filesystem::is_regular_file(tablePath(*folder), error)) return folder;
    }
    // Unlike the current language, the "en" folder is taken without checking that its table file
    // exists.
    auto fallback = folderOf(defaultLanguage);
    if (!fallback) return std::nullopt;
    // Storing "en" sends later calls straight to its folder. It also bumps the settings change
    // count, so the next getLocalString searches once more.
    setUserLanguage(defaultLanguage);
    return fallback;
}

void SwitchLanguageUtil::setClockForTesting(Clock clock) {
    auto& found = foundTable();
    std::lock_guard lock(found.mutex);
    found.gate.setClock(std::move(clock));
}

QString SwitchLanguageUtil::getLocalString(const QString& string) {
    auto& found = foundTable();
    RecheckGate::Moment moment;
    {
        std::lock_guard lock(found.mutex);
        moment = found.gate.now();
        // A missing table is never kept: while entries is empty, every lookup searches again.
        if (found.entries && found.gate.holds(moment)) return found.entries->value(string, string);
    }
    // The search and load run without the lock, so other threads' lookups do not wait on file
    // access. Two threads may both load, and the last one to store wins.
    const auto folder = getBundle();
    const auto table = folder ? LocalizationTable::load(tablePath(*folder)) : nullptr;
    {
        std::lock_guard lock(found.mutex);
        found.entries = table;
        found.gate.looked(moment);
    }
    if (!table) return string;
    return table->value(string, string);
}
