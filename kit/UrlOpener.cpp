/*
 * Passes the URL to QDesktopServices and returns whether opening succeeded.
 */
#include "kit/UrlOpener.h"

#include <QDesktopServices>

namespace kit {

bool DesktopUrlOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace kit
