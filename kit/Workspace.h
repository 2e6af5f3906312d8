#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/RunningApplication.h"

namespace kit {

// Opens URLs and shows files in the file manager. Only http, https, mailto and file URLs are opened;
// anything else (a custom scheme, a script) is refused. Paths travel as file URIs over D-Bus and
// URLs go to the desktop's opener: nothing passes through a shell. Main thread only.
class Workspace : public QObject {
    Q_OBJECT
public:
    static Workspace& shared();

    static bool isOpenableScheme(const QUrl& url);
    // Refused schemes and invalid URLs answer false without opening anything.
    bool openURL(const QUrl& url);
    bool openFile(const QString& path);

    // Asks the file manager (org.freedesktop.FileManager1.ShowItems) to show the items selected.
    // When it does not answer (no such service, an error, or `timeout`), the folder holding the first
    // item is opened instead. `done(true)` when the file manager took the request, `done(false)` after
    // the fallback; called once, on the main thread, later.
    void activateFileViewerSelecting(const QStringList& paths, std::function<void(bool)> done = {});

    void setRevealTimeout(std::chrono::milliseconds timeout) { revealTimeout_ = timeout; }

    // This user's running browsers, read afresh on every call, by rising PID.
    using RunningApplicationsProvider = std::function<std::vector<RunningApplicationPtr>()>;
    std::vector<RunningApplicationPtr> runningApplications() const;
    // Replaces the query (tests script it); an empty provider restores the real one. Returns the
    // previous provider.
    RunningApplicationsProvider setRunningApplicationsProvider(RunningApplicationsProvider provider);
    // The interface language whose desktop-entry names are preferred ("de").
    void setPreferredLanguage(std::string language) { preferredLanguage_ = std::move(language); }

private:
    Workspace() = default;
    std::chrono::milliseconds revealTimeout_{3000};
    RunningApplicationsProvider runningApplications_;
    std::string preferredLanguage_;
};

}  // namespace kit
