/*
 * Shows modal alerts and maps the user's answer to 1000 plus the button index, with escapeAnswer
 * deciding what a dismissal means. The message box version builds a QMessageBox with the caller's
 * buttons in order, sets the Return and Escape buttons, and reports a dismissal through its
 * subclass's flag. The scripted version pops queued answers and records each alert.
 */
#include "kit/AlertPresenter.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "kit/Image.h"

namespace kit {

int AlertPresenter::escapeAnswer(const Alert& alert) {
    const auto count = static_cast<int>(alert.buttons.size());
    // Index 0 is excluded, so the first button is never the escape answer. Example: with three
    // buttons, escapeButton -1 answers 1002 and escapeButton 1 answers 1001; a single button
    // answers AlertCancelled.
    if (alert.escapeButton > 0 && alert.escapeButton < count) {
        return AlertFirstButtonReturn + alert.escapeButton;
    }
    if (count > 1) {
        return AlertFirstButtonReturn + count - 1;
    }
    return AlertCancelled;
}

namespace {

QMessageBox::Icon iconFor(AlertStyle style) {
    switch (style) {
        case AlertStyle::Warning:
            return QMessageBox::Warning;
        case AlertStyle::Critical:
            return QMessageBox::Critical;
        case AlertStyle::Informational:
            break;
    }
    return QMessageBox::Information;
}

// QMessageBox makes a lone button its escape button; a notice dismissed with Escape or by closing
// its window must not count as a press of that button.
class DismissibleMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool dismissed = false;
    bool dismissWithoutButton = false;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // This applies only when no button answers Escape; otherwise QMessageBox presses the
        // escape button itself.
        if (dismissWithoutButton && event->key() == Qt::Key_Escape) {
            dismissed = true;
            done(0);
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // With no escape button set, closing is taken here as a dismissal; otherwise QMessageBox's
        // own close handling runs.
        if (dismissWithoutButton || !escapeButton()) {
            dismissed = true;
            event->accept();
            done(0);
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

}  // namespace

int MessageBoxAlertPresenter::runModal(const Alert& alert) {
    DismissibleMessageBox box(QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // Titles and texts come from callers and may hold file names: never interpret them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    box.setIcon(iconFor(alert.style));
    if (!alert.iconName.isEmpty()) {
        const Image icon = Image::named(alert.iconName);
        if (!icon.isNull()) {
            box.setIconPixmap(icon.pixmap(QSize(64, 64)));
        }
    }
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : alert.buttons) {
        // One role for all keeps the caller's order; the answer is mapped by button, not by role.
        buttons.push_back(box.addButton(title, QMessageBox::AcceptRole));
    }
    if (buttons.empty()) {
        // Without caller buttons an OK is added; escapeAnswer then gives AlertCancelled, so
        // pressing it answers the same as dismissing.
        buttons.push_back(box.addButton(QMessageBox::Ok));
    }
    if (alert.returnButton >= 0 && alert.returnButton < static_cast<int>(buttons.size())) {
        if (auto* push = qobject_cast<QPushButton*>(buttons[alert.returnButton])) {
            box.setDefaultButton(push);
        }
    }
    const int escape = escapeAnswer(alert);
    // A value below 1000 means no button answers Escape, so the subclass handles it.
    if (escape >= AlertFirstButtonReturn) {
        box.setEscapeButton(buttons[escape - AlertFirstButtonReturn]);
    } else {
        box.dismissWithoutButton = true;
    }
    box.exec();
    if (box.dismissed) {
        return escape;
    }
    const auto* clicked = box.clickedButton();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i] == clicked && !alert.buttons.isEmpty()) {
            return AlertFirstButtonReturn + static_cast<int>(i);
        }
    }
    return escape;
}

int ScriptedAlertPresenter::runModal(const Alert& alert) {
    shown_.push_back(alert);
    if (answers_.empty()) {
        ++unscripted_;
        return escapeAnswer(alert);
    }
    const Scripted next = answers_.front();
    answers_.pop_front();
    if (!next.buttonTitle.isNull()) {
        // A title the alert lacks answers as Escape; otherwise the title's index gives 1000 plus
        // that index.
        const auto index = alert.buttons.indexOf(next.buttonTitle);
        return index < 0 ? escapeAnswer(alert) : AlertFirstButtonReturn + static_cast<int>(index);
    }
    return next.answer == Escape ? escapeAnswer(alert) : next.answer;
}

}  // namespace kit
