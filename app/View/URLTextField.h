#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include "kit/TextField.h"

// A text field that acts as a link: it restyles its text between two named styles as the pointer enters
// and leaves, and opens `url` on a click. Only web and mail links open; a file, script or custom scheme
// never does.
class URLTextField : public kit::TextField {
    Q_OBJECT
public:
    explicit URLTextField(QWidget* parent = nullptr);

    std::optional<QUrl> url;
    QString normalStyleStr;
    QString hoverStyleStr;

    void mouseEntered();
    void mouseExited();
    static bool opens(const QUrl& url);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void restyle(const QString& style);
};
