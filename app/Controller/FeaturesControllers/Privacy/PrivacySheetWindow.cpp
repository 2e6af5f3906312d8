/*
 * A frameless 320 × 240 dialog whose only exit is endSheet. reject does nothing, and closeEvent
 * accepts only during endSheet's own hide, so completion runs at most once.
 */
#include "Controller/FeaturesControllers/Privacy/PrivacySheetWindow.h"

#include <QCloseEvent>

PrivacySheetWindow::PrivacySheetWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setFixedSize(320, 240);
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void PrivacySheetWindow::endSheet(int code) {
    if (ended_) {
        return;
    }
    ended_ = true;
    closing_ = true;
    hide();
    closing_ = false;
    setResult(code);
    // The completion is moved out before it is called, so the stored one is already empty while it
    // runs.
    if (auto done = std::move(completion)) {
        completion = nullptr;
        done(code);
    }
}

void PrivacySheetWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
}
