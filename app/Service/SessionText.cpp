/*
 * Turns a kernel release text into a three-number version text for the usage rows.
 * releaseNumbers() parses the text and joined() formats the numbers. osVersionText() adds the "OSX
 * " prefix and maps 10.16 to 11.1.
 */
#include "Service/SessionService.h"

#include <array>
#include <charconv>

// Shared with the tray program, which reports its own usage rows in the same form.
namespace app {

namespace {

std::array<int, 3> releaseNumbers(const std::string& release) {
    std::array<int, 3> numbers{0, 0, 0};
    const char* p = release.c_str();
    // Reads at most three integers, each optionally followed by '.', and stops at the first text
    // that is not a number or a separator. "22.1" gives {22, 1, 0}, and an empty text gives {0, 0,
    // 0}.
    for (int i = 0; i < 3; ++i) {
        const char* end = release.c_str() + release.size();
        const auto [next, ec] = std::from_chars(p, end, numbers[i]);
        if (ec != std::errc()) break;
        p = next;
        if (p == end || *p != '.') break;
        ++p;
    }
    return numbers;
}

std::string joined(const std::array<int, 3>& numbers) {
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

}  // namespace

std::string SessionService::releaseVersion(const std::string& release) {
    return joined(releaseNumbers(release));
}

std::string SessionService::osVersionText(const std::string& release) {
    const auto numbers = releaseNumbers(release);
    // Only the first two numbers are compared, so "10.16.2" also gives "OSX 11.1".
    if (numbers[0] == 10 && numbers[1] == 16) return "OSX 11.1";
    return "OSX " + joined(numbers);
}

}  // namespace app
