// What privacy-scan and privacy-clean share: one privacy scan of the home in HOME (and KELVRA_ROOT)
// with the main queue pumped until it is done, and the tree printed as tab-separated lines.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/privacy/PrivacyScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

namespace privacybench {

using namespace kelvra;

// Tab, newline and backslash escaped, so every record stays one line.
inline std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

inline std::string isoDate(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Scans and returns the privacy feature with its categories; nothing when the scan did not end.
inline FeatureInformationPtr scan() {
    auto feature = std::make_shared<FeatureInformation>(9100, 1, "", "Privacy", "",
                                                        std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    auto dispatch = std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto lastPercent = std::make_shared<std::atomic<float>>(0.0f);
    PrivacyScanService::scanPrivacy(
        feature, "pro", {}, [lastPercent](float value) { lastPercent->store(value); }, {},
        [finished](const FeatureInformationPtr&, std::int64_t) { finished->store(true); }, dispatch,
        // The percent reaches 1.0 at the first tick after the last step: 10 ms keeps that wait short
        // without waking two threads every millisecond of the scan (the screens tick every 100 ms).
        std::chrono::milliseconds(10));
    if (!platform::dispatch::runMainUntil([&] { return finished->load() && lastPercent->load() == 1.0f; },
                                          std::chrono::hours(1))) {
        return nullptr;
    }
    return feature;
}

inline void printProfiles(const FeatureInformationPtr& feature) {
    for (const auto& category : feature->categoryInfo) {
        if (category->title != "Chrome" && category->title != "Firefox") continue;
        if (const auto* path = std::any_cast<std::string>(&category->attachInfomation))
            std::printf("profile\t%s\t%s\n", category->title.c_str(), escaped(*path).c_str());
    }
}

}  // namespace privacybench
