/*
 * Makes a text field act as a link: a hover tracker restyles the current text on enter and leave,
 * and a press opens the stored URL through the workspace when opens accepts it.
 */
#include "View/URLTextField.h"

#include <QMouseEvent>

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/HoverTracker.h"
#include "kit/Workspace.h"

URLTextField::URLTextField(QWidget* parent) : kit::TextField(parent) {
    kit::HoverTracker::attach(this, [this] { mouseEntered(); }, [this] { mouseExited(); }, false);
}

void URLTextField::mouseEntered() {
    setCursor(Qt::PointingHandCursor);
    restyle(hoverStyleStr);
}

void URLTextField::mouseExited() {
    setCursor(Qt::ArrowCursor);
    restyle(normalStyleStr);
}

void URLTextField::restyle(const QString& style) {
    setAttributedStringValue(UIUtil::instance().getAttributedString(stringValue(), UIInfo::defaults().nsMyUI(style),
                                                                    kit::TextAlignment::Natural));
}

bool URLTextField::opens(const QUrl& url) {
    // The scheme is compared lowercased, so "HTTPS" opens too; an invalid URL never does.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

void URLTextField::mousePressEvent(QMouseEvent* event) {
    kit::TextField::mousePressEvent(event);
    // The base handling runs first; with no URL nothing opens.
    if (url && opens(*url)) kit::Workspace::shared().openURL(*url);
}
