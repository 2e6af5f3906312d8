#pragma once

#include <cctype>
#include <string>

namespace crashwell {

// The name of a report the capture writes, "<product>_<yyyy-MM-dd-HHmmss>_<host>.crash", shared with
// the upload tool so it takes this product's reports and no other program's.
struct CrashReportName {
    static constexpr const char* kSuffix = ".crash";
    static constexpr size_t kStampLength = 17;  // yyyy-MM-dd-HHmmss

    // The product as it stands in a file name: "/" would make a folder.
    static std::string product(std::string name) {
        for (char& c : name) {
            if (c == '/') {
                c = '-';
            }
        }
        return name;
    }

    static bool matches(const std::string& name, const std::string& productName) {
        const std::string prefix = product(productName) + "_";
        const std::string suffix = kSuffix;
        if (name.size() < prefix.size() + kStampLength + 2 + suffix.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            return false;
        }
        for (size_t i = 0; i < kStampLength; ++i) {
            const char c = name[prefix.size() + i];
            const bool dash = i == 4 || i == 7 || i == 10;
            if (dash ? c != '-' : !std::isdigit(static_cast<unsigned char>(c))) {
                return false;
            }
        }
        return name[prefix.size() + kStampLength] == '_';
    }
};

}  // namespace crashwell
