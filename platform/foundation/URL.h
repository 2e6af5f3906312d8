#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace platform::foundation {

// A file or web URL kept as its absolute text, the way identities and equality depend on it:
// file paths are percent-encoded, folder URLs end in "/", two URLs are equal when their texts are.
class URL {
public:
    // The empty URL designates nothing: path() is "" and nothing may walk or delete it.
    URL() = default;

    // A file URL for an absolute path (a relative path is taken against the working folder).
    // The empty path gives the empty URL, never the working folder.
    static URL fileURL(const std::string& path, bool isDirectory);
    // As above, asking the file system whether the path is a folder.
    static URL fileURL(const std::string& path);
    // Parses an absolute URL text ("scheme:..."). Relative references, characters that a URL
    // may not hold (spaces, controls, non-ASCII, quotes, ...) and bad "%" escapes give nothing.
    static std::optional<URL> parse(const std::string& text);

    // Decodes %XX escapes; a "%" not followed by two hexadecimal digits gives nothing.
    static std::optional<std::string> percentDecode(const std::string& text);
    // Encodes every byte that may not stand in a URL path as %XX (upper-case hex).
    static std::string percentEncodePath(const std::string& path);

    bool isEmpty() const { return text_.empty(); }
    const std::string& absoluteString() const { return text_; }
    const std::string& description() const { return text_; }
    std::string scheme() const;
    std::string host() const;
    std::optional<int> port() const;
    // The encoded path as it stands in the text.
    std::string encodedPath() const;
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;

    bool isFileURL() const;
    // The decoded path without a trailing "/" (except for "/" itself); "" for the empty URL.
    std::string path() const;
    bool hasDirectoryPath() const;
    // The last component of the path, decoded; "/" for the root; "" for the empty URL.
    std::string lastPathComponent() const;
    // Text after the last "." of the last component; "" when there is none or the dot leads.
    std::string pathExtension() const;
    // Appends one component (encoded here); a file URL asks the file system whether it is a folder.
    URL appendingPathComponent(const std::string& component) const;
    URL appendingPathComponent(const std::string& component, bool isDirectory) const;
    // The parent folder, always with a trailing "/"; the root stays the root.
    URL deletingLastPathComponent() const;
    URL deletingPathExtension() const;
    URL appendingPathExtension(const std::string& extension) const;

    bool operator==(const URL& other) const { return text_ == other.text_; }
    bool operator<(const URL& other) const { return text_ < other.text_; }

private:
    explicit URL(std::string text) : text_(std::move(text)) {}
    struct Parts {
        std::size_t schemeEnd = 0;  // index of ':'
        std::size_t pathBegin = 0;
        std::size_t pathEnd = 0;  // first '?' or '#' after the path, or size
        bool hasAuthority = false;
    };
    Parts split() const;
    URL withEncodedPath(const std::string& encodedPath) const;

    std::string text_;
};

}  // namespace platform::foundation

template <>
struct std::hash<platform::foundation::URL> {
    std::size_t operator()(const platform::foundation::URL& url) const noexcept {
        return std::hash<std::string>()(url.absoluteString());
    }
};
