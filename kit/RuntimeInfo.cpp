/*
 * Reads developer switches from environment variables and reports facts about the process: whether
 * a test runner or UI test is active, whether the build checkout is still present, the machine
 * architecture and the host name. Most answers are computed on first call into a function-local
 * static, which C++ initialises once even with concurrent callers, and are then reused. The
 * logic-testing answer alone can be overridden at runtime through an atomic that is read on every
 * call.
 */
#include "kit/RuntimeInfo.h"

#include <dlfcn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "KelvraVersion.h"
#include "platform/foundation/Bundle.h"

namespace kit {

namespace {

// Example: "  Yes\n" becomes "yes". Characters are cast to unsigned char because passing a
// negative char to isspace or tolower is undefined.
std::string trimmedLower(std::string text) {
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.back()))) text.pop_back();
    size_t start = 0;
    while (start < text.size() && isBlank(static_cast<unsigned char>(text[start]))) ++start;
    text.erase(0, start);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// -1 means no caller has set it; 0 and 1 are the values stored by setIsUnderLogicTesting.
std::atomic<int>& logicTestingOverride() {
    static std::atomic<int> value{-1};  // -1: not set by a caller
    return value;
}

}  // namespace

// Example: "  TRUE " and "yes" give true; "1", "on" and "" give false. An absent variable gives
// the fallback.
bool RuntimeInfo::readSwitch(const char* variable, bool fallback) {
    const char* value = std::getenv(variable);
    if (!value) {
        return fallback;
    }
    const std::string text = trimmedLower(value);
    return text == "yes" || text == "true";
}

// Each switch is read on its first call and cached, so changing the environment afterwards has no
// effect.
#define KIT_RUNTIME_SWITCH(name, fallback)                                              \
    bool RuntimeInfo::name() {                                                          \
        static const bool value = readSwitch(Constants::name, fallback);               \
        return value;                                                                   \
    }

KIT_RUNTIME_SWITCH(isPlaygroundTesting, false)
KIT_RUNTIME_SWITCH(isUITesting, false)
KIT_RUNTIME_SWITCH(isLoggingEnabled, true)
KIT_RUNTIME_SWITCH(isTracingEnabled, false)
KIT_RUNTIME_SWITCH(isNetworkTracingEnabled, false)
KIT_RUNTIME_SWITCH(isInMemoryStore, false)
KIT_RUNTIME_SWITCH(isStubsDisabled, false)
KIT_RUNTIME_SWITCH(shouldAssertOnAmbiguousLayout, false)
KIT_RUNTIME_SWITCH(isReferenceTest, false)

#undef KIT_RUNTIME_SWITCH

std::optional<std::string> RuntimeInfo::rawSystemInfo() {
    utsname info{};
    if (uname(&info) != 0) {
        return std::nullopt;
    }
    // The whole fixed-size field is copied, including its trailing NUL padding; NUL is a control
    // character, so the trimming below removes that padding. Bytes above 0x7f reject the value
    // before any trimming.
    std::string machine(info.machine, sizeof(info.machine));
    if (std::any_of(machine.begin(), machine.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; })) {
        return std::nullopt;
    }
    const auto isControl = [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; };
    while (!machine.empty() && isControl(machine.back())) machine.pop_back();
    size_t start = 0;
    while (start < machine.size() && isControl(machine[start])) ++start;
    return machine.substr(start);
}

bool RuntimeInfo::isInsidePlayground() {
    static const bool value = platform::foundation::Bundle::main().bundleIdentifier().starts_with("com.apple.dt");
    return value;
}

bool RuntimeInfo::isUnderLogicTesting() {
    // The override is checked on every call, before the cached detection, so setting it takes
    // effect even after detection has already run.
    const int set = logicTestingOverride().load();
    if (set >= 0) {
        return set == 1;
    }
    // A unit-test runner linked into the process.
    static const bool value = dlsym(RTLD_DEFAULT, "_ZN7testing8UnitTest11GetInstanceEv") != nullptr;
    return value;
}

// Only 0 or 1 can be stored, so once set the override can't be cleared back to detection.
void RuntimeInfo::setIsUnderLogicTesting(bool value) { logicTestingOverride().store(value ? 1 : 0); }

// Short-circuits, so the environment switches are not read when logic testing is already detected.
bool RuntimeInfo::isUnderTesting() { return isUnderLogicTesting() || isUITesting() || isPlaygroundTesting(); }

bool RuntimeInfo::isLocalRun() {
    static const bool value = [] {
        // __FILE__ may be relative to the build folder, so ask for the checkout this was built from.
        std::error_code error;
        // The error_code overload does not throw; an error counts as not found.
        return std::filesystem::exists(std::filesystem::path(KELVRA_SOURCE_DIR) / "kit" / "RuntimeInfo.cpp", error);
    }();
    return value;
}

std::string RuntimeInfo::serviceName() {
    static const std::string value = [] {
        char name[256] = {};
        // Passing one byte less than the zeroed buffer keeps its last byte a NUL, so the name is
        // terminated even when it is truncated. A failed call or an empty name gives "localhost".
        if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') {
            return std::string("localhost");
        }
        return std::string(name);
    }();
    return value;
}

}  // namespace kit
