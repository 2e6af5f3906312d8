#pragma once

#include <QUrl>

#include <vector>

#include "kit/Injectable.h"

namespace kit {

class DesktopUrlOpener;

// Hands a URL to the desktop (browser, mail client, file manager). Tests install a RecordingUrlOpener.
class UrlOpener : public Injectable<UrlOpener, DesktopUrlOpener> {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

class RecordingUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return result;
    }
    std::vector<QUrl> opened;
    bool result = true;
};

}  // namespace kit
