/*
 * Builds, checks and takes apart URL texts, with helpers for file URLs and percent-encoding. parse
 * checks the scheme and that every later byte is a URL character or a well-formed escape, but
 * keeps the text unchanged. split then locates the scheme, authority and path spans on demand, and
 * every accessor and path editor works from those spans. Path editors change only the encoded path
 * and rebuild the text through withEncodedPath, so query and fragment are kept. fileURL and the
 * one-argument appendingPathComponent ask the disk whether a path is a folder, which decides its
 * trailing slash.
 */
#include "platform/foundation/URL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string_view>

namespace platform::foundation {

namespace {

// ASCII only, whatever the locale: URL letters and digits are ASCII (and the locale's character
// class functions, called per byte, were a fair part of parsing a visit history's addresses).
bool isAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
// The bit OR above folds upper-case into lower-case letters, while digits are tested by plain
// range.
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetterOrDigit(unsigned char c) { return isAsciiLetter(c) || isAsciiDigit(c); }

bool isUnreserved(unsigned char c) {
    return isAsciiLetterOrDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelimiter(unsigned char c) {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}

// The '/' is allowed literally, so encoding a path keeps its separators and escapes only the bytes
// inside components.
bool isPathCharacter(unsigned char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/';
}

// Appends `path` with every byte that may not stand in a URL path as %XX (upper-case hex).
void appendEncodedPath(std::string& out, std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char byte : path) {
        const auto c = static_cast<unsigned char>(byte);
        // For example, a space (0x20) becomes "%20", and the UTF-8 bytes of "é" become "%C3%A9".
        if (isPathCharacter(c)) {
            out.push_back(byte);
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
}

// Characters that may stand literally anywhere in a URL text ('%' is checked separately).
bool isURLCharacter(unsigned char c) {
    // Adds the query and fragment delimiters and the IPv6 brackets to the path characters; parse
    // counts '#' separately.
    return isPathCharacter(c) || c == '?' || c == '#' || c == '[' || c == ']';
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string currentDirectory() {
    std::string buffer(PATH_MAX, '\0');
    // If the directory cannot be found, relative paths are resolved against "/".
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
        return "/";
    }
    // Trims the buffer to the terminated text that getcwd wrote.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

bool isDirectoryOnDisk(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder; a missing path counts as no
    // folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string stripTrailingSlash(const std::string& path) {
    // Removes just one slash, and leaves "/" alone so the root stays a path.
    if (path.size() > 1 && path.back() == '/') {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

}  // namespace

std::string URL::percentEncodePath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    appendEncodedPath(out, path);
    return out;
}

// Any %XX is decoded, including "%2F" to '/'; other bytes are copied unchanged. "a%20b" gives "a
// b", while a truncated escape such as "a%2" or a non-hex one such as "%zz" gives nothing.
std::optional<std::string> URL::percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(static_cast<unsigned char>(text[i + 1]));
        const int low = hexValue(static_cast<unsigned char>(text[i + 2]));
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

URL URL::fileURL(const std::string& path, bool isDirectory) {
    if (path.empty()) {
        return URL();
    }
    // One allocation of the final size: scans make a URL for every item they keep.
    std::string base;
    if (path.front() != '/') {
        base = currentDirectory();
        if (base.back() != '/') base.push_back('/');
    }
    // Only folders get a slash, and only when the path does not already end in one.
    const bool trailingSlash = isDirectory && path.back() != '/';
    static constexpr std::string_view scheme = "file://";
    std::string text;
    text.reserve(scheme.size() + base.size() + path.size() + (trailingSlash ? 1 : 0));
    text.append(scheme);
    appendEncodedPath(text, base);
    appendEncodedPath(text, path);
    if (trailingSlash) text.push_back('/');
    return URL(std::move(text));
}

URL URL::fileURL(const std::string& path) {
    if (path.empty()) {
        return URL();
    }
    // Whether the result gets a trailing slash depends on what is on disk at call time.
    return fileURL(path, isDirectoryOnDisk(path));
}

std::optional<URL> URL::parse(const std::string& text) {
    // The scheme must begin with a letter and may continue with letters, digits, '+', '-' or '.'.
    // Text without a ':' is refused.
    if (text.empty() || !isAsciiLetter(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    std::size_t colon = 0;
    while (colon < text.size() && text[colon] != ':') {
        const unsigned char c = static_cast<unsigned char>(text[colon]);
        if (!isAsciiLetterOrDigit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
        ++colon;
    }
    if (colon == text.size()) {
        return std::nullopt;
    }
    bool seenFragment = false;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size() || hexValue(static_cast<unsigned char>(text[i + 1])) < 0 ||
                hexValue(static_cast<unsigned char>(text[i + 2])) < 0) {
                return std::nullopt;
            }
            i += 2;
            continue;
        }
        if (c == '#') {
            if (seenFragment) return std::nullopt;
            seenFragment = true;
            continue;
        }
        if (!isURLCharacter(c)) {
            return std::nullopt;
        }
    }
    return URL(text);
}

URL::Parts URL::split() const {
    Parts parts;
    parts.schemeEnd = text_.find(':');
    if (parts.schemeEnd == std::string::npos) {
        // Only text without a colon, such as the empty URL, lands here. The path is then empty and
        // placed at the end of the text.
        parts.schemeEnd = 0;
        parts.pathBegin = parts.pathEnd = text_.size();
        return parts;
    }
    std::size_t position = parts.schemeEnd + 1;
    if (text_.compare(position, 2, "//") == 0) {
        parts.hasAuthority = true;
        position = text_.find_first_of("/?#", position + 2);
        if (position == std::string::npos) position = text_.size();
    }
    parts.pathBegin = position;
    parts.pathEnd = text_.find_first_of("?#", position);
    if (parts.pathEnd == std::string::npos) parts.pathEnd = text_.size();
    return parts;
}

std::string URL::scheme() const {
    if (text_.empty()) return {};
    return text_.substr(0, split().schemeEnd);
}

std::string URL::host() const {
    const Parts parts = split();
    if (!parts.hasAuthority) return {};
    // The offset 3 skips ":\/\/". Anything up to the last '@' is user information and is dropped.
    std::string authority = text_.substr(parts.schemeEnd + 3, parts.pathBegin - parts.schemeEnd - 3);
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

std::optional<int> URL::port() const {
    const Parts parts = split();
    if (!parts.hasAuthority) return std::nullopt;
    std::string authority = text_.substr(parts.schemeEnd + 3, parts.pathBegin - parts.schemeEnd - 3);
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    // Text up to ']' is dropped first, so the colons inside an IPv6 address are not taken for the
    // port separator.
    if (const auto close = authority.find(']'); close != std::string::npos) authority = authority.substr(close + 1);
    const auto colon = authority.find(':');
    if (colon == std::string::npos || colon + 1 == authority.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = colon + 1; i < authority.size(); ++i) {
        // The limit is checked before each multiplication, so long digit runs cannot overflow.
        // "h:8080" gives 8080, while "h:", "h:99999" and "h:80a" give nothing.
        if (!isAsciiDigit(static_cast<unsigned char>(authority[i])) || value > 65535) return std::nullopt;
        value = value * 10 + (authority[i] - '0');
    }
    return value <= 65535 ? std::optional<int>(value) : std::nullopt;
}

std::string URL::encodedPath() const {
    const Parts parts = split();
    return text_.substr(parts.pathBegin, parts.pathEnd - parts.pathBegin);
}

std::optional<std::string> URL::query() const {
    const Parts parts = split();
    // A query exists only when a '?' ends the path. It runs up to the first '#' or to the end of
    // the text.
    if (parts.pathEnd >= text_.size() || text_[parts.pathEnd] != '?') return std::nullopt;
    const auto hash = text_.find('#', parts.pathEnd);
    return text_.substr(parts.pathEnd + 1, hash == std::string::npos ? std::string::npos : hash - parts.pathEnd - 1);
}

std::optional<std::string> URL::fragment() const {
    const auto hash = text_.find('#');
    if (hash == std::string::npos) return std::nullopt;
    return text_.substr(hash + 1);
}

bool URL::isFileURL() const {
    const std::string s = scheme();
    // The scheme is compared without regard to case, so "FILE:" also counts as a file URL.
    return s.size() == 4 && std::tolower(static_cast<unsigned char>(s[0])) == 'f' &&
           std::tolower(static_cast<unsigned char>(s[1])) == 'i' &&
           std::tolower(static_cast<unsigned char>(s[2])) == 'l' &&
           std::tolower(static_cast<unsigned char>(s[3])) == 'e';
}

std::string URL::path() const {
    const std::string encoded = encodedPath();
    // parse() and fileURL() only admit well-formed escapes, so decoding cannot fail here.
    return stripTrailingSlash(percentDecode(encoded).value_or(encoded));
}

bool URL::hasDirectoryPath() const {
    const std::string encoded = encodedPath();
    return !encoded.empty() && encoded.back() == '/';
}

std::string URL::lastPathComponent() const {
    const std::string decoded = path();
    // The root and the empty path are their own last component. Otherwise "/tmp/a.txt" gives
    // "a.txt".
    if (decoded.empty() || decoded == "/") return decoded;
    const auto slash = decoded.rfind('/');
    return slash == std::string::npos ? decoded : decoded.substr(slash + 1);
}

std::string URL::pathExtension() const {
    const std::string name = lastPathComponent();
    const auto dot = name.rfind('.');
    // A leading dot, as in ".profile", or a trailing dot gives no extension. "archive.tar.gz"
    // gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

// The caller must pass already-encoded text. Scheme, authority, query and fragment are copied
// around it unchanged.
URL URL::withEncodedPath(const std::string& encodedPath) const {
    const Parts parts = split();
    return URL(text_.substr(0, parts.pathBegin) + encodedPath + text_.substr(parts.pathEnd));
}

URL URL::appendingPathComponent(const std::string& component) const {
    if (isEmpty()) return URL();
    bool isDirectory = false;
    // Only file URLs consult the disk; for other schemes the component is never treated as a
    // folder.
    if (isFileURL()) {
        std::string base = path();
        if (base.back() != '/') base.push_back('/');
        isDirectory = isDirectoryOnDisk(base + component);
    }
    return appendingPathComponent(component, isDirectory);
}

URL URL::appendingPathComponent(const std::string& component, bool isDirectory) const {
    if (isEmpty()) return URL();
    std::string encoded = encodedPath();
    if (encoded.empty() || encoded.back() != '/') encoded.push_back('/');
    std::string piece = component;
    while (!piece.empty() && piece.front() == '/') piece.erase(piece.begin());
    encoded += percentEncodePath(piece);
    if (isDirectory && encoded.back() != '/') encoded.push_back('/');
    return withEncodedPath(encoded);
}

URL URL::deletingLastPathComponent() const {
    if (isEmpty()) return URL();
    std::string encoded = stripTrailingSlash(encodedPath());
    // "/a/b/c.txt" gives "/a/b/", and "/a/b/" gives "/a/". The root, an empty path, and a path
    // without any slash all become "/".
    if (encoded.empty() || encoded == "/") return withEncodedPath("/");
    const auto slash = encoded.rfind('/');
    if (slash == std::string::npos) return withEncodedPath("/");
    return withEncodedPath(encoded.substr(0, slash + 1));
}

URL URL::deletingPathExtension() const {
    if (isEmpty()) return URL();
    const std::string encoded = encodedPath();
    const bool folder = hasDirectoryPath() && encoded.size() > 1;
    std::string stem = stripTrailingSlash(encoded);
    const auto slash = stem.rfind('/');
    const auto dot = stem.rfind('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts only inside the last name and not as its first character, so "/a/.profile" is
    // returned unchanged. "/a/b.tar.gz" gives "/a/b.tar", and the folder "/a/x.app/" gives
    // "/a/x/". A dot written as "%2E" is not seen.
    if (dot == std::string::npos || dot <= nameStart) return *this;
    stem.erase(dot);
    return withEncodedPath(folder ? stem + "/" : stem);
}

URL URL::appendingPathExtension(const std::string& extension) const {
    if (isEmpty() || extension.empty()) return *this;
    const std::string encoded = encodedPath();
    const bool folder = hasDirectoryPath() && encoded.size() > 1;
    std::string stem = stripTrailingSlash(encoded);
    // The root and an empty path get no extension. Otherwise "/a/b" plus "txt" gives "/a/b.txt",
    // and a folder keeps its trailing slash after the extension.
    if (stem.empty() || stem == "/") return *this;
    stem += "." + percentEncodePath(extension);
    return withEncodedPath(folder ? stem + "/" : stem);
}

}  // namespace platform::foundation
