#pragma once

#include <QString>

class LocalizationInfo {
public:
    LocalizationInfo() = delete;
    // The text of `key` in the current interface language; the key itself when there is none.
    static QString valueOf(const QString& key);
};
