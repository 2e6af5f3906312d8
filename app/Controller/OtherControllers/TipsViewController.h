#pragma once

#include "kit/TextField.h"
#include "kit/ViewController.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

// The content of the small popover the tips and caution buttons open: a card whose text view shows
// `info` as plain text while it is shown and is emptied when it goes. Built from the builder entry
// "TipsViewController". Main thread only.
class TipsViewController : public kit::ViewController {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "TipsViewController";

    explicit TipsViewController(QObject* parent = nullptr);

    QPointer<kit::TextField> descriptionLabel;
    QPointer<QPlainTextEdit> descriptionTextView;
    QString info;

    using kit::ViewController::setView;
    virtual void setText();
    virtual void setView();

    void loadView() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    // Registers the builder entry (done by the constructor; harmless twice).
    static void registerNib();
};
