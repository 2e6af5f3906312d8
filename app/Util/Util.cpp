/*
 * Measures files and folders, turns byte counts into text, names check-box images, formats epoch
 * stamps and appends encoded text. getSizeOf and getSizeAt(path) read a file status directly.
 * getSizeAt(URL) first checks that the target exists through links, then sends folders and
 * packages to getFolderSize, which adds getSingleFileSize for each enumerated entry. Read failures
 * are logged and counted as zero rather than passed up to the caller.
 */
#include "Util/Util.h"

#include "Util/LogService.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "platform/foundation/FileAttributes.h"

#include <QStringEncoder>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using platform::foundation::DirectoryEnumerator;
using platform::foundation::FileStatus;

namespace {

// stat follows symbolic links, so a link whose target is gone reports as missing here.
bool existsFollowingLinks(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// The shortest text that reads back as the same double: whole numbers below 1e16 as "512.0", larger
// ones in exponent form ("-9.223372036854776e+18"). Sizes are whole numbers, so nothing else occurs.
std::string plainDouble(double value) {
    char buffer[64];
    // Whole values are printed with one decimal: 512 becomes "512.0". Fractions and values of 1e16
    // or more go to the precision loop instead.
    if (std::fabs(value) < 1e16 && std::trunc(value) == value) {
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
        return buffer;
    }
    // Tries 1 to 17 significant digits until the text parses back to the same double. Seventeen
    // digits always round-trip, so the buffer ends with exact text; for example,
    // -9223372036854775808 stops at 16 digits as "-9.223372036854776e+18".
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}

}  // namespace

std::int64_t Util::getSizeOf(const std::string& path) {
    const auto self = FileStatus::of(path);
    // The item's own size is counted first; each entry the walk returns below it is then added.
    std::int64_t total = self ? self->size : 0;
    DirectoryEnumerator walk(path, platform::foundation::EnumerationOptions::None, {}, true);
    while (const auto* entry = walk.next()) total += entry->status.size;
    return total;
}

std::int64_t Util::getSizeAt(const std::string& path) {
    const auto status = FileStatus::of(path);
    return status ? status->size : 0;
}

std::int64_t Util::getSizeAt(const platform::foundation::URL& url) {
    const std::string path = url.path();
    if (!existsFollowingLinks(path)) return 0;
    if (url.hasDirectoryPath()) return getFolderSize(path);
    const auto attributes = platform::foundation::FileAttributes::read(path);
    if (attributes && attributes->isPackage()) return getFolderSize(path);
    return getSingleFileSize(path);
}

std::int64_t Util::getFolderSize(const std::string& path) {
    std::string failure;
    DirectoryEnumerator walk(path, platform::foundation::EnumerationOptions::None,
                             [&](const std::string& failed, int error) {
                                 // Only a failure on the root path itself is kept, for the log
                                 // message; the handler returns true for every failure.
                                 if (failed == path) failure = failed + ": " + std::strerror(error);
                                 return true;
                             },
                             true);
    if (!walk.isOpen()) {
        // A generic message stands in when the handler recorded no failure on the root.
        LOG_ERROR_AT("getFolderSize(at:)", "{}", failure.empty() ? path + ": cannot list the folder" : failure);
        return 0;
    }
    std::int64_t total = 0;
    // Paths are joined as text; a "%" in a name is an ordinary character.
    while (const auto* entry = walk.next()) total += getSingleFileSize(entry->path);
    return total;
}

std::int64_t Util::getSingleFileSize(const std::string& path) {
    // The check follows links, so an entry that is a dangling link counts as 0 without being
    // logged.
    if (!existsFollowingLinks(path)) return 0;
    const auto status = FileStatus::of(path);
    if (!status) {
        LOG_ERROR_AT("getSingleFileSize(at:)", "{}: {}", path, std::strerror(errno));
        return 0;
    }
    return status->size;
}

std::string Util::convertToString(std::int64_t size) {
    return platform::foundation::formatByteCount(size);
}

std::string Util::convertToString(std::int64_t size, int floatCount) {
    // Only 0 and -1 get special text. Other negatives fail every `>` test below and print as raw
    // bytes, e.g. -5 becomes "-5.0 BB".
    if (size == 0) return "0 KB";
    if (size == -1) return "N/A";
    const double d = static_cast<double>(size);
    struct Unit {
        double divisor;
        const char* name;
    };
    // Units run from largest to smallest and the test is strict. So exactly 1000 bytes prints as
    // "1000.0 BB", and 1500 bytes with floatCount 1 prints as "1.5 KB". A negative floatCount
    // prints 0 decimals.
    for (const Unit unit : {Unit{1e15, " PB"}, Unit{1e12, " TB"}, Unit{1e9, " GB"}, Unit{1e6, " MB"}, Unit{1000, " KB"}}) {
        if (d > unit.divisor) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.*f", floatCount < 0 ? 0 : floatCount, d / unit.divisor);
            return std::string(buffer) + unit.name;
        }
    }
    return plainDouble(d) + " BB";
}

std::string Util::convertToKBString(std::int64_t size) {
    if (size <= 0) return "0 KB";
    // Integer division truncates: 1999 gives "1 KB" and 999 gives "0 KB".
    return std::to_string(size / 1000) + " KB";
}

QString Util::checkStateImageName(int state, bool isSelected) {
    switch (state) {
    case 1: return isSelected ? QStringLiteral("CheckedSelected") : QStringLiteral("CheckedUnselect");
    case -1: return isSelected ? QStringLiteral("MixedSelected") : QStringLiteral("MixedUnselect");
    case 0: return isSelected ? QStringLiteral("UncheckSelected") : QStringLiteral("UncheckUnselect");
    // Any other state maps to the checked, unselected name, whatever `isSelected` is.
    default: return QStringLiteral("CheckedUnselect");
    }
}

std::optional<kit::Image> Util::getCheckStateImage(int state, bool isSelected) {
    kit::Image image = kit::Image::named(checkStateImageName(state, isSelected));
    // A null image means the bundle has no image under that name.
    if (image.isNull()) return std::nullopt;
    return image;
}

std::string Util::timeStamp(std::chrono::system_clock::time_point time) {
    // duration_cast truncates toward zero, so a time 1.7 s before 1970 gives "-1".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch());
    return std::to_string(seconds.count());
}

std::string Util::milliStamp(std::chrono::system_clock::time_point time) {
    const std::chrono::duration<double, std::milli> millis = time.time_since_epoch();
    // std::round sends halves away from zero: 1.5 ms gives "2" and -1.5 ms gives "-2".
    return std::to_string(static_cast<long long>(std::round(millis.count())));
}

void Util::append(QByteArray& data, const QString& text, QStringConverter::Encoding encoding) {
    // A new stateless encoder is made for each call, so no conversion state carries over from one
    // append to the next.
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    // Latin-1 is the only encoding a QStringEncoder cannot report as failing; check it by hand.
    const bool lossy = encoding == QStringConverter::Latin1
                           ? std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; })
                           : encoder.hasError();
    // All or nothing: when any character cannot be encoded, the whole encoded text is dropped and
    // `data` is left as it was.
    if (!lossy) data.append(bytes);
}
