/*
 * Builds the fixed-size empty widgets that preference panes fill and registers their factories,
 * skipping names the builder already has, so repeated construction registers once.
 */
#include "Controller/PreferenceControllers/PreferencePaneNib.h"

#include "kit/Builder.h"

#include <QWidget>

QWidget* makePreferencePane(const char* identifier, const QSize& size) {
    auto* pane = new QWidget();
    pane->setObjectName(QString::fromLatin1(identifier));
    pane->setFixedSize(size);
    return pane;
}

void registerPreferencePaneNib(const char* identifier, QWidget* (*factory)()) {
    const QString name = QString::fromLatin1(identifier);
    if (!kit::Builder::shared().hasView(name)) {
        kit::Builder::shared().registerView(name, factory);
    }
}
