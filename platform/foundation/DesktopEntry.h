#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::foundation {

// A freedesktop desktop entry (".desktop" file): groups of "Key=Value" lines, with localised keys
// "Key[ll_CC]". Values are kept as written, escapes decoded only where a value is asked for.
class DesktopEntry {
public:
    static constexpr const char* kMainGroup = "Desktop Entry";

    // Nothing when the file cannot be read as a regular file (links are not followed).
    static std::optional<DesktopEntry> read(const std::string& path);
    static DesktopEntry parse(const std::string& text);

    // The raw value of `key` in `group`; nothing when absent.
    std::optional<std::string> value(const std::string& key, const std::string& group = kMainGroup) const;
    // The string value (escapes \s \n \t \r \\ decoded) in the best locale of LC_ALL, LC_MESSAGES or
    // LANG ("de_DE.UTF-8@euro" tries de_DE@euro, de_DE, de@euro, de), else the plain key.
    std::optional<std::string> localizedValue(const std::string& key, const std::string& group = kMainGroup) const;
    // "true" (or "1") is true; anything else, also absent, false.
    bool boolean(const std::string& key, const std::string& group = kMainGroup) const;

    // The program of the Exec line: its first field, unquoted; nothing when there is no Exec.
    std::optional<std::string> execProgram() const;

    // The desktop-file ID of a file found under an applications folder: the path relative to that
    // folder with "/" replaced by "-" ("foo/bar.desktop" -> "foo-bar.desktop").
    static std::string desktopFileID(const std::string& applicationsFolder, const std::string& path);

    // `text` with `key` of `group` set to `value`: only that line changes (or one line is added at
    // the end of the group); every other byte stays as it was. A missing group is appended.
    static std::string withValue(const std::string& text, const std::string& group, const std::string& key,
                                 const std::string& value);

    // Splits an Exec value into fields by the desktop-entry quoting rules (quotes, backslash escapes).
    static std::vector<std::string> splitExec(const std::string& exec);

private:
    struct Group {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Group* group(const std::string& name) const;

    std::vector<Group> groups_;
};

}  // namespace platform::foundation
