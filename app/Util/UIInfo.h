#pragma once

#include "Util/MyUI.h"
#include "Util/RecheckGate.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::foundation {
class PropertyList;
}

using StyleTable = std::map<QString, MyUI>;

// The style table: the bundle resource "<File Name>UI.plist" read into MyUI records, with the look
// chosen by `mode` ("Dark" picks the dark twin "<key>Dark" where the table has one).
//
// The parsed table is kept and read again only when the file's identity, size or modification time
// changes, and the file is looked at only as `RecheckGate` says: the many lookups of one redraw cost no
// file system call while an edited file still takes effect within its interval. A missing or broken
// table is looked for at every lookup. All members may be called from any thread.
class UIInfo {
public:
    using Clock = RecheckGate::Clock;
    static constexpr std::chrono::milliseconds kRecheckInterval = RecheckGate::kInterval;

    static UIInfo& defaults();

    // Tests move the clock instead of waiting out the interval; an empty clock restores the real one.
    void setClockForTesting(Clock clock);

    QString mode() const;
    void setMode(const QString& mode);

    // Null when the file is missing or is not a dictionary (one error line per change of that state).
    std::shared_ptr<const StyleTable> AllUIs();

    MyUI nsMyUI(const QString& key);
    // The record of `key` for an explicit look, whatever `mode` says.
    MyUI record(const QString& key, bool dark);
    // Font members of `font`'s record with the colour members of `color`'s, never a gradient.
    MyUI nsMyUI(const QString& font, const QString& color);
    // alpha -1 keeps the record's own; any other value replaces it.
    QColor nsColor(const QString& key, double alpha = -1);
    QColor nsFontColor(const QString& key);
    QFont nsFont(const QString& key);
    QList<QColor> nsColors(const QString& key);
    QList<QColor> nsGradualColor(const QString& key);

    // Parses a style table; nothing when the root is no dictionary.
    static std::optional<StyleTable> parseTable(const platform::foundation::PropertyList& root);

private:
    UIInfo() = default;
    std::optional<std::string> locateFile();

    mutable std::mutex mutex_;  // guards every member below
    QString mode_ = QStringLiteral("Light");
    std::string cachedPath_;
    std::string cachedStamp_;
    RecheckGate gate_;
    std::shared_ptr<const StyleTable> cachedTable_;
    std::string lastError_;
};
