#pragma once

#include <optional>
#include <string>

namespace kit {

// Developer switches read once from "app.runtime.*" environment variables, and facts about the
// running process. Values marked "once" are computed on first use under a one-time initialisation
// and kept; later changes of the environment have no effect.
class RuntimeInfo {
public:
    struct Constants {
        static constexpr const char* isPlaygroundTesting = "app.runtime.isPlaygroundTesting";
        static constexpr const char* isUITesting = "app.runtime.isUITestingMode";
        static constexpr const char* isLoggingEnabled = "app.runtime.isLoggingEnabled";
        static constexpr const char* isTracingEnabled = "app.runtime.isTracingEnabled";
        static constexpr const char* isNetworkTracingEnabled = "app.runtime.isNetworkTracingEnabled";
        static constexpr const char* isInMemoryStore = "app.runtime.isInMemoryStore";
        static constexpr const char* isStubsDisabled = "app.runtime.isStubsDisabled";
        static constexpr const char* shouldAssertOnAmbiguousLayout = "app.runtime.shouldAssertOnAmbiguousLayout";
        static constexpr const char* isReferenceTest = "app.runtime.isReferenceTest";
    };

    static bool isPlaygroundTesting();
    static bool isUITesting();
    static bool isLoggingEnabled();
    static bool isTracingEnabled();
    static bool isNetworkTracingEnabled();
    static bool isInMemoryStore();
    static bool isStubsDisabled();
    static bool shouldAssertOnAmbiguousLayout();
    static bool isReferenceTest();

    // The rule of every switch: absent → `fallback`; present → true exactly when, trimmed and
    // lower-cased, it reads "yes" or "true" (so "1" and "" are false).
    static bool readSwitch(const char* variable, bool fallback);

    // The machine field of uname(), control characters trimmed; none when it is not ASCII. Each call.
    static std::optional<std::string> rawSystemInfo();
    static bool isSimulator() { return false; }
    static bool isInsidePlayground();
    static bool isUnderLogicTesting();
    static void setIsUnderLogicTesting(bool value);
    static bool isUnderTesting();
    // The program runs where it was built (this source file is still at its build path).
    static bool isLocalRun();
    static std::string serviceName();
};

}  // namespace kit
