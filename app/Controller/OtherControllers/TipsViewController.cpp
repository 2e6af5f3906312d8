/*
 * Builds the tips card and links it to its controller. The card factory is registered under the
 * nib name, and loadView() finds the label and text view by object name. Each appearance repaints
 * the background and refills the text view from info, which viewWillDisappear() empties again. A
 * change to info therefore shows at the next appearance.
 */
#include "Controller/OtherControllers/TipsViewController.h"

#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Builder.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {

QWidget* makeTipsCard() {
    auto* card = new QWidget();
    card->setObjectName(QStringLiteral("TipsViewController"));
    card->resize(240, 120);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    auto* label = new kit::TextField(card);
    label->setObjectName(QStringLiteral("descriptionLabel"));
    layout->addWidget(label);
    auto* text = new QPlainTextEdit(card);
    text->setObjectName(QStringLiteral("descriptionTextView"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    // The viewport and the editor both drop their fill and the stylesheet clears the background,
    // so the card's colour shows through behind the text.
    text->viewport()->setAutoFillBackground(false);
    text->setAutoFillBackground(false);
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    layout->addWidget(text, 1);
    return card;
}

}  // namespace

void TipsViewController::registerNib() {
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeTipsCard);
    }
}

TipsViewController::TipsViewController(QObject* parent) : kit::ViewController(parent) {
    // Registering before setting the nib name makes sure the builder can build the card when the
    // view is first loaded.
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

void TipsViewController::loadView() {
    kit::ViewController::loadView();
    // Both outlets are looked up by the object names that makeTipsCard gives them, so renaming a
    // widget there breaks the lookup here.
    descriptionLabel = kit::findOutlet<kit::TextField>(view(), QStringLiteral("descriptionLabel"));
    descriptionTextView = kit::findOutlet<QPlainTextEdit>(view(), QStringLiteral("descriptionTextView"));
}

void TipsViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    setView();
    setText();
}

void TipsViewController::viewWillDisappear() {
    kit::ViewController::viewWillDisappear();
    if (descriptionTextView) {
        descriptionTextView->setPlainText(QString());
    }
}

void TipsViewController::setView() {
    UIUtil::instance().setBackground(view(), QStringLiteral("CardBackgroundColor"));
}

void TipsViewController::setText() {
    // Returns quietly when the outlet was not found or its widget has gone.
    if (!descriptionTextView) {
        return;
    }
    descriptionTextView->setPlainText(info);
    descriptionTextView->setFont(UIInfo::defaults().nsFont(QStringLiteral("Font#14")));
    QPalette palette = descriptionTextView->palette();
    // The colour goes into the palette's Text role, which the editor uses to draw its plain text.
    palette.setColor(QPalette::Text, UIInfo::defaults().nsColor(QStringLiteral("MainTextColor"), -1));
    descriptionTextView->setPalette(palette);
}
