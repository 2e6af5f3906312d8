#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

#include "kit/Injectable.h"

namespace kit {

enum class AlertStyle : int { Warning = 0, Informational = 1, Critical = 2 };

// Answers of a modal alert: the index-coded button number, first button 1000.
enum AlertResponse : int {
    AlertCancelled = 0,  // a one-button alert dismissed with Escape or by closing its window
    AlertFirstButtonReturn = 1000,
    AlertSecondButtonReturn = 1001,
    AlertThirdButtonReturn = 1002,
};

struct Alert {
    QString messageText;
    QString informativeText;
    AlertStyle style = AlertStyle::Informational;
    QStringList buttons;    // in the order they are added; button i answers 1000 + i
    QString iconName;       // bundle image name; empty or missing shows the style's standard icon
    int returnButton = 0;   // index of the button Return presses; -1 for none
    int escapeButton = -1;  // index of the button Escape presses; -1 picks escapeAnswer()'s rule
};

class MessageBoxAlertPresenter;

// Runs application-modal alerts. Production shows a QMessageBox; tests install a ScriptedAlertPresenter.
class AlertPresenter : public Injectable<AlertPresenter, MessageBoxAlertPresenter> {
public:
    virtual ~AlertPresenter() = default;

    // Blocks (in a nested event loop in production) until the user answers; returns 1000 + button index,
    // or escapeAnswer(alert) when the alert is dismissed without a button.
    virtual int runModal(const Alert& alert) = 0;

    // What Escape or closing the window answers. Never the first button of several: that is "Confirm"
    // in every question of the suite, and dismissing must not confirm. With several buttons and no
    // explicit escape button it is the last one; a one-button notice answers AlertCancelled.
    static int escapeAnswer(const Alert& alert);
};

class MessageBoxAlertPresenter : public AlertPresenter {
public:
    int runModal(const Alert& alert) override;
};

// Answers from a script, records what was asked, never blocks.
class ScriptedAlertPresenter : public AlertPresenter {
public:
    static constexpr int Escape = -1;  // scripted answer: the user pressed Escape

    void enqueue(int answer) { answers_.push_back({answer, {}}); }
    // Queues a press of the button with this title; a title the alert lacks is answered as Escape.
    void enqueueButton(const QString& title) { answers_.push_back({Escape, title}); }

    int runModal(const Alert& alert) override;

    const std::vector<Alert>& shown() const { return shown_; }
    // Alerts that ran with no scripted answer left (answered as Escape).
    int unscriptedCount() const { return unscripted_; }

private:
    struct Scripted {
        int answer;
        QString buttonTitle;
    };
    std::deque<Scripted> answers_;
    std::vector<Alert> shown_;
    int unscripted_ = 0;
};

}  // namespace kit
