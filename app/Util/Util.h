#pragma once

#include "kit/Image.h"
#include "platform/foundation/URL.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Sizes, byte-count texts and check-box images shared by the screens. Sizes are logical sizes
// (st_size); links are never followed.
class Util {
public:
    Util() = delete;

    // The item and everything below it, counting every folder entry and link itself. 0 when missing.
    static std::int64_t getSizeOf(const std::string& path);
    // The item alone (a link's own size); 0 when it cannot be read.
    static std::int64_t getSizeAt(const std::string& path);
    // A file's size; a folder URL ending in "/" or a package counts its contents (not its own entry).
    static std::int64_t getSizeAt(const platform::foundation::URL& url);

    // The platform's byte-count text ("Zero KB", "999 bytes", "1.2 MB").
    static std::string convertToString(std::int64_t size);
    // Decimal units with `floatCount` decimals: "0 KB", "N/A" for -1, " BB" for 1,000 bytes or fewer.
    static std::string convertToString(std::int64_t size, int floatCount);
    // Whole kilobytes: "0 KB" for 0 or less.
    static std::string convertToKBString(std::int64_t size);

    // The name of the check-box image for a state (1, -1, 0; anything else reads as checked).
    static QString checkStateImageName(int state, bool isSelected = false);
    // The bundle image of that name, nothing when the bundle lacks it.
    static std::optional<kit::Image> getCheckStateImage(int state, bool isSelected = false);

    // Whole seconds since 1970, cut toward zero.
    static std::string timeStamp(std::chrono::system_clock::time_point time);
    // Milliseconds since 1970, halves away from zero.
    static std::string milliStamp(std::chrono::system_clock::time_point time);

    // Appends `text` in `encoding`; appends nothing when the text cannot be represented in it.
    static void append(QByteArray& data, const QString& text,
                       QStringConverter::Encoding encoding = QStringConverter::Utf8);

    // The element at `index`, nothing outside 0 ..< size.
    template <class T>
    static std::optional<T> getValue(const std::vector<T>& array, long long index) {
        if (index < 0 || index >= static_cast<long long>(array.size())) return std::nullopt;
        return array[static_cast<std::size_t>(index)];
    }

private:
    static std::int64_t getFolderSize(const std::string& path);
    static std::int64_t getSingleFileSize(const std::string& path);
};
