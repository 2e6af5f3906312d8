#pragma once

#include "Util/RecheckGate.h"

#include <QString>

#include <optional>
#include <string>

// A screen that sets its texts again when the interface language changes.
class LocalizationDelegate {
public:
    virtual ~LocalizationDelegate() = default;
    virtual void updateView() = 0;
};

// The interface language: a code stored in the settings suite (derived from the system's language
// when none is stored) naming the resource folder "<code>.lproj" whose table "Localization.strings"
// holds the texts.
class SwitchLanguageUtil {
public:
    SwitchLanguageUtil() = delete;

    static inline const std::string defaultLanguage = "en";
    static constexpr const char* changeLanguageNotification = "changeLanguage";

    static std::string hostBundleIdentifier();
    static const std::string& localLanguageKey();
    // The sender of "changeLanguage".
    static const void* notificationSender();

    // Stores the system's language when no language is stored.
    static void initUserLanguage();
    // The stored code, else the system's (nothing is stored).
    static std::string getCurrentLanguage();
    static std::optional<std::string> userLanguage();
    // False when `language` is already the current one; else stores it.
    static bool setUserLanguage(const std::string& language);
    // Stores and, only when it stored, posts "changeLanguage".
    static void changeLanguage(const std::string& language);
    // Path of the current language's folder; "en" (stored as the language) when the current one has
    // no folder or no table; nothing without an "en" folder.
    static std::optional<std::string> getBundle();
    // The text of `string` in the current language's table, else `string`. The table found is kept as
    // `RecheckGate` says (a language stored by this process shows at once); a missing table is looked
    // for at every lookup.
    static QString getLocalString(const QString& string);

    using Clock = RecheckGate::Clock;
    static constexpr std::chrono::milliseconds kRecheckInterval = RecheckGate::kInterval;
    // Tests move the clock instead of waiting out the interval; an empty clock restores the real one.
    static void setClockForTesting(Clock clock);

    // The first preferred language of the session: LANGUAGE (its first entry), LC_ALL, LC_MESSAGES,
    // LANG, as a language tag ("zh-Hant-TW", "pt-PT"); "en" when none is set.
    static std::string systemPreferredLanguage();
    // The supported code for a preferred-language tag (the prefix table), "en" when none fits.
    static std::string languageCode(const std::string& preferredLanguage);
    // True for a code that may name a folder: letters, digits and hyphens shaped like "zh-Hans".
    static bool isValidLanguageCode(const std::string& code);
};
