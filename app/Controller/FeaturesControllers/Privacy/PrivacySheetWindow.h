#pragma once

#include <QDialog>

#include <functional>

// The frameless window of the close-the-browsers sheet (320 × 240). Qt would end a dialog on Escape
// or a close request with a code the presenter does not act on, leaving the main window masked: this
// one ends only through endSheet(), once.
class PrivacySheetWindow : public QDialog {
    Q_OBJECT
public:
    explicit PrivacySheetWindow(QWidget* parent = nullptr);

    // Hides the window and reports `code` to the completion; later calls do nothing.
    void endSheet(int code);
    bool hasEnded() const { return ended_; }

    std::function<void(int)> completion;

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool ended_ = false;
    bool closing_ = false;
};
