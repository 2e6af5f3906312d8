#pragma once

#include <QSize>

class QWidget;

// The builder views of the preference panes: each pane is a fixed-size widget named after its entry.
QWidget* makePreferencePane(const char* identifier, const QSize& size);
// Registers `factory` as the builder view `identifier` unless that entry exists.
void registerPreferencePaneNib(const char* identifier, QWidget* (*factory)());
