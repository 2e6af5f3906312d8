/*
 * Opens URLs and reveals files through one shared object that is made once and never freed.
 * openURL() and openFile() pass every request through the scheme check before UrlOpener.
 * activateFileViewerSelecting() sends file URIs to the file manager's D-Bus ShowItems method
 * asynchronously, and on failure opens the first item's folder instead. runningApplications()
 * scans /proc for this user's browsers unless a provider has been installed.
 */
#include "kit/Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>

#include "kit/UrlOpener.h"

#include <unistd.h>

namespace kit {

Workspace& Workspace::shared() {
    static Workspace* instance = new Workspace();
    return *instance;
}

std::vector<RunningApplicationPtr> Workspace::runningApplications() const {
    if (runningApplications_) {
        return runningApplications_();
    }
    return RunningApplication::scan(RunningApplication::browserPrograms(), "/proc", ::getuid(), preferredLanguage_);
}

Workspace::RunningApplicationsProvider Workspace::setRunningApplicationsProvider(RunningApplicationsProvider provider) {
    // After the swap `provider` holds the old query, which is returned. An empty argument makes
    // runningApplications() fall back to the /proc scan.
    std::swap(runningApplications_, provider);
    return provider;
}

bool Workspace::isOpenableScheme(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
           scheme == QLatin1String("file");
}

bool Workspace::openURL(const QUrl& url) {
    if (!isOpenableScheme(url)) {
        return false;
    }
    return UrlOpener::shared().open(url);
}

bool Workspace::openFile(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    return openURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void Workspace::activateFileViewerSelecting(const QStringList& paths, std::function<void(bool)> done) {
    QStringList uris;
    for (const auto& path : paths) {
        if (!path.isEmpty()) {
            uris << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
        }
    }
    // Only the first path chooses the fallback folder; "docs/a.txt" gives its absolute parent
    // directory. With no paths the fallback opens nothing and only reports false.
    const QString parent = paths.isEmpty() ? QString() : QFileInfo(QFileInfo(paths.first()).absoluteFilePath()).absolutePath();
    auto fallback = [parent, done] {
        if (!parent.isEmpty()) {
            UrlOpener::shared().open(QUrl::fromLocalFile(parent));
        }
        if (done) done(false);
    };
    auto bus = QDBusConnection::sessionBus();
    if (uris.isEmpty() || !bus.isConnected()) {
        // Queued even when failing at once, so `done` runs after this call has returned.
        QMetaObject::invokeMethod(this, fallback, Qt::QueuedConnection);
        return;
    }
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                  QStringLiteral("/org/freedesktop/FileManager1"),
                                                  QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << uris << QString();
    // The timeout goes to D-Bus in milliseconds. A call that outlasts it finishes with an error
    // and takes the fallback.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, static_cast<int>(revealTimeout_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, fallback, done] {
        watcher->deleteLater();
        if (watcher->isError()) {
            fallback();
        } else if (done) {
            done(true);
        }
    });
}

}  // namespace kit
