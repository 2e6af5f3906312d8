#pragma once

#include <QUrl>

#include <memory>

class QObject;

// The update check of the preferences. Nothing is fetched, downloaded or installed: the check opens
// the product page, where the newest release can be compared with the version the preferences show.
// There is an updater only while the product page ("productPage" of the localization table) is an
// https address. Main thread only.
class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;

    // The product-page updater, or null while there is no https product page. The page opens through
    // kit::Workspace, so tests record it with a kit::RecordingUrlOpener.
    static std::shared_ptr<SoftwareUpdater> shared();

    // `sender` is whoever asked (the preferences tab).
    virtual void checkForUpdates(QObject* sender) = 0;

    // The product page when it is an https address with a host.
    static QUrl productPage();
};
