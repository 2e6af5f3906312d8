#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <string>

// A localization table in the ".strings" syntax: `"key" = "value";` entries (unquoted keys of
// letters, digits and "_.-:$" allowed; `"key";` maps a key to itself), C and C++ comments, the
// escapes \" \\ \n \t \r \0, octal \ooo and \uXXXX/\UXXXX. UTF-8, or UTF-16 with a byte-order mark.
class LocalizationTable {
public:
    using Entries = QHash<QString, QString>;

    // Entries of `text`. Parsing stops at the first malformed entry; what came before it is kept and
    // `error` (when given) describes the place.
    static Entries parse(const QByteArray& bytes, QString* error = nullptr);

    // The parsed file, kept until the file changes; null when it cannot be read.
    static std::shared_ptr<const Entries> load(const std::string& path);
};
