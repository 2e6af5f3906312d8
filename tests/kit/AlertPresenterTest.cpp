/*
 * Tests the alert presenters, whose answers are 1000 plus the chosen button's index, or
 * AlertCancelled when escape has no button to answer. escapeAnswer decides what Escape means.
 * ScopedService swaps the shared presenter for a ScriptedAlertPresenter that answers from a queue
 * and records each alert. The MessageBoxAlertPresenter tests drive a real modal QMessageBox
 * through a polling timer, because runModal blocks until the box closes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "kit/AlertPresenter.h"

using kit::Alert;
using kit::AlertPresenter;

namespace {

// An escapeButton of -1 leaves the choice to the presenter's default.
Alert alertWith(QStringList buttons, int escapeButton = -1) {
    Alert alert;
    alert.messageText = QStringLiteral("Question");
    alert.buttons = std::move(buttons);
    alert.escapeButton = escapeButton;
    return alert;
}

// Acts on the message box once it is on screen (the presenter blocks inside exec()).
void whenShown(std::function<void(QMessageBox*)> act) {
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start();
}

}  // namespace

TEST(AlertPresenter, EscapeNeverAnswersTheFirstOfSeveralButtons) {
    struct Case {
        QStringList buttons;
        int escapeButton;
        int expected;
    };
    // With one button or none, Escape is a cancel. With several, an in-range escapeButton other
    // than 0 is used. Otherwise, including index 0 and out-of-range indexes, the last button
    // answers, for example index 1 of three giving 1001 and index 7 giving 1002.
    const std::vector<Case> cases{
        {{"Confirm"}, -1, kit::AlertCancelled},
        {{}, -1, kit::AlertCancelled},
        {{"Confirm", "Cancel"}, -1, 1001},
        {{"Confirm", "Cancel"}, 0, 1001},
        {{"Agree", "Later", "Read"}, -1, 1002},
        {{"Agree", "Later", "Read"}, 1, 1001},
        {{"Agree", "Later", "Read"}, 7, 1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons.join(',').toStdString() + " escape " + std::to_string(c.escapeButton));
        EXPECT_EQ(AlertPresenter::escapeAnswer(alertWith(c.buttons, c.escapeButton)), c.expected);
    }
}

TEST(AlertPresenter, ScriptedPresenterAnswersInOrderAndRecords) {
    kit::ScopedService<AlertPresenter> scripted(std::make_shared<kit::ScriptedAlertPresenter>());
    auto& script = static_cast<kit::ScriptedAlertPresenter&>(*scripted);
    // The queue holds a raw answer, a button title, an unknown title and an Escape, used in that
    // order by successive runModal calls.
    script.enqueue(1001);
    script.enqueueButton(QStringLiteral("Read"));
    script.enqueueButton(QStringLiteral("Missing"));
    script.enqueue(kit::ScriptedAlertPresenter::Escape);

    const Alert three = alertWith({"Agree", "Later", "Read"});
    EXPECT_EQ(AlertPresenter::shared().runModal(three), 1001);
    EXPECT_EQ(AlertPresenter::shared().runModal(three), 1002);
    // "Missing" is not among the buttons, so it is answered like Escape, which for three buttons
    // is the last, 1002.
    EXPECT_EQ(AlertPresenter::shared().runModal(three), 1002);  // unknown title: as Escape
    EXPECT_EQ(AlertPresenter::shared().runModal(alertWith({"Confirm", "Cancel"})), 1001);
    // The queue is empty here, so this call is counted as unscripted, yet it is still recorded in
    // the shown list.
    EXPECT_EQ(AlertPresenter::shared().runModal(alertWith({"Confirm"})), kit::AlertCancelled);
    EXPECT_EQ(script.unscriptedCount(), 1);
    ASSERT_EQ(script.shown().size(), 5u);
    EXPECT_EQ(script.shown()[3].buttons, QStringList({"Confirm", "Cancel"}));
}

TEST(AlertPresenter, InstallingNullRestoresTheProductionPresenter) {
    auto scripted = std::make_shared<kit::ScriptedAlertPresenter>();
    {
        // While the guard lives, the shared presenter is the scripted one; leaving the scope
        // installs null, which brings back the message-box presenter.
        kit::ScopedService<AlertPresenter> guard(scripted);
        EXPECT_EQ(&AlertPresenter::shared(), scripted.get());
    }
    EXPECT_NE(dynamic_cast<kit::MessageBoxAlertPresenter*>(&AlertPresenter::shared()), nullptr);
}

TEST(MessageBoxAlertPresenter, KeysAndButtonsGiveTheIndexCodedAnswers) {
    struct Case {
        const char* name;
        QStringList buttons;
        std::function<void(QMessageBox*)> act;
        int expected;
    };
    // Builds an action that sends one key press to the box.
    const auto press = [](Qt::Key key) { return [key](QMessageBox* box) { QTest::keyClick(box, key); }; };
    // Return picks the first button. Escape and closing the window give the escape answer: the
    // last button when there are two, AlertCancelled on a one-button notice.
    const std::vector<Case> cases{
        {"return presses the first", {"Confirm", "Cancel"}, press(Qt::Key_Return), 1000},
        {"escape with two buttons", {"Confirm", "Cancel"}, press(Qt::Key_Escape), 1001},
        {"escape on a notice", {"Confirm"}, press(Qt::Key_Escape), kit::AlertCancelled},
        {"closing the window", {"Confirm", "Cancel"}, [](QMessageBox* box) { box->close(); }, 1001},
        {"closing a notice", {"Confirm"}, [](QMessageBox* box) { box->close(); }, kit::AlertCancelled},
        {"third button clicked",
         {"One", "Two", "Three"},
         [](QMessageBox* box) { box->buttons().at(2)->click(); },
         1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::MessageBoxAlertPresenter presenter;
        // Arms the timer before runModal, because runModal blocks until the box is answered.
        whenShown(c.act);
        EXPECT_EQ(presenter.runModal(alertWith(c.buttons)), c.expected);
    }
}

TEST(MessageBoxAlertPresenter, ShowsTitlesAsPlainTextInTheGivenOrder) {
    kit::MessageBoxAlertPresenter presenter;
    Alert alert = alertWith({"<b>First</b>", "Second", "Third"});
    // The markup and shell-like text must reach the box as literal characters.
    alert.messageText = QStringLiteral("<i>a;touch pwned</i>");
    QStringList seenButtons;
    Qt::TextFormat format = Qt::RichText;
    whenShown([&](QMessageBox* box) {
        format = box->textFormat();
        for (auto* button : box->buttons()) seenButtons << button->text();
        box->buttons().at(0)->click();
    });
    EXPECT_EQ(presenter.runModal(alert), 1000);
    EXPECT_EQ(format, Qt::PlainText);
    // The buttons keep the alert's order and their literal titles, markup included.
    EXPECT_EQ(seenButtons, alert.buttons);
}
