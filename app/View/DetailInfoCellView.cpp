/*
 * Builds and drives one file row of the detail outline. makeLayout creates the subviews at fixed
 * positions, stores them in the cell's pointers and wires the two buttons to checkAction and
 * openAction. awakeFromNib resets the look. changeStatus switches between the normal and current
 * look and records the choice in `status`, which changeCheckState reuses to pick the check image.
 * The check state itself is read from the attached file information as an integer.
 */
#include "View/DetailInfoCellView.h"

#include <QFileInfo>

#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"
#include "kit/Workspace.h"

namespace {

void styleLabel(kit::TextField* label, const QString& color, kit::TextAlignment alignment) {
    if (!label) return;
    UIUtil::instance().setTextAttribute(label, UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), color), alignment);
}

}  // namespace

DetailInfoCellView::DetailInfoCellView(QWidget* parent) : kit::TableCellView(parent) {}

// Gives 0 when no file is attached; otherwise it loads the file's state and converts it to the int
// the check button takes.
int DetailInfoCellView::infoState() const {
    return info ? int(info->state.load()) : 0;
}

// A reused cell may arrive disabled or still showing an old check state, so this puts back the
// normal background, a cleared check state and the enabled flag.
void DetailInfoCellView::awakeFromNib() {
    if (auto layer = kit::ensureLayer(backgroundView)) {
        layer->setBackgroundColor(UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")));
    }
    if (checkBtn) {
        // Calls the base setter by name, because CheckButton's own setState takes a QVariant and
        // only swaps the image.
        checkBtn->kit::Button::setState(0);
        checkBtn->setImageScaling(kit::ImageScaling::ProportionallyUpOrDown);
    }
    isEnable = true;
    if (openBtn) openBtn->setImage(kit::Image::named(QStringLiteral("openInFinder")));
    if (nameLabel) {
        nameLabel->setUsesSingleLineMode(true);
        nameLabel->setLineBreakMode(kit::LineBreakMode::TruncatingMiddle);
    }
}

void DetailInfoCellView::changeStatus(bool newStatus) {
    if (!isEnable) return;
    const auto layer = kit::layerOf(backgroundView);
    if (!newStatus) {
        if (layer) layer->setBackgroundColor(UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")));
        styleLabel(nameLabel, QStringLiteral("MainTextColor"), kit::TextAlignment::Left);
        styleLabel(sizeLabel, QStringLiteral("MainTextColor"), kit::TextAlignment::Right);
    } else {
        if (layer) {
            layer->setBackgroundColor(UIInfo::defaults().nsColor(QStringLiteral("DetailRowSelectedBackgroundColor")));
        }
        // Only light mode recolours the labels for the current row; in other modes they keep the
        // colour they last had.
        if (UIInfo::defaults().mode() == QLatin1String("Light")) {
            styleLabel(nameLabel, QStringLiteral("MainTextHoverColor"), kit::TextAlignment::Left);
            styleLabel(sizeLabel, QStringLiteral("MainTextHoverColor"), kit::TextAlignment::Right);
        }
    }
    // The check image follows the new look; `status` is kept so changeCheckState can later redraw
    // with the same look.
    if (checkBtn) checkBtn->setState(infoState(), newStatus);
    status = newStatus;
}

void DetailInfoCellView::changeCheckState() {
    // changeImage also sets the button's state; any state other than -1 or 1 shows unchecked.
    if (checkBtn) checkBtn->changeImage(status, infoState());
}

void DetailInfoCellView::checkAction(CheckButton* sender) {
    // A disabled cell drops the click, and without a handler the click does nothing.
    if (isEnable && detailCheckAction) detailCheckAction(sender);
}

void DetailInfoCellView::openAction() {
    if (!isEnable) return;
    if (!info) {
        LOG_ERROR("DetailInfo in DetailCellView is Nil!");
        return;
    }
    const QString path = QString::fromStdString(info->url.path());
    // The file manager answers later and cannot say a path is gone: check it here, as the reveal
    // call of the platform answers false for it.
    if (!QFileInfo::exists(path)) {
        LOG_ERROR("{} is invalid.", path.toStdString());
        return;
    }
    kit::Workspace::shared().activateFileViewerSelecting({path});
}

// Builds a 420 by 46 cell: check box, icon, name, open button and size, from left to right.
QWidget* DetailInfoCellView::makeLayout() {
    auto* cell = new DetailInfoCellView();
    cell->setIdentifier(QStringLiteral("DetailInfoCell"));
    cell->resize(420, 46);
    auto* background = new QWidget(cell);
    background->setObjectName(QStringLiteral("backgroundView"));
    background->setGeometry(0, 0, 420, 46);
    background->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Made layer-backed now, because changeStatus only looks a layer up and would otherwise have
    // none to colour.
    kit::ensureLayer(background);
    auto* check = new CheckButton(cell);
    check->setObjectName(QStringLiteral("checkBtn"));
    check->setGeometry(12, 15, 16, 16);
    check->setImagePosition(kit::ImagePosition::ImageOnly);
    auto* icon = new kit::ImageView(cell);
    icon->setObjectName(QStringLiteral("typeIcon"));
    icon->setGeometry(36, 9, 28, 28);
    auto* name = new kit::TextField(cell);
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setGeometry(72, 13, 220, 20);
    auto* open = new kit::Button(cell);
    open->setObjectName(QStringLiteral("openBtn"));
    open->setImagePosition(kit::ImagePosition::ImageOnly);
    open->setGeometry(298, 15, 16, 16);
    auto* size = new kit::TextField(cell);
    size->setObjectName(QStringLiteral("sizeLabel"));
    size->setGeometry(320, 13, 90, 20);
    cell->backgroundView = background;
    cell->checkBtn = check;
    cell->typeIcon = icon;
    cell->nameLabel = name;
    cell->openBtn = open;
    cell->sizeLabel = size;
    // The cell is the connection context, so the connections end with the cell; the check box
    // passes itself as sender.
    QObject::connect(check, &QAbstractButton::clicked, cell, [cell, check] { cell->checkAction(check); });
    QObject::connect(open, &QAbstractButton::clicked, cell, [cell] { cell->openAction(); });
    return cell;
}

void DetailInfoCellView::registerLayout() {
    auto& builder = kit::Builder::shared();
    if (!builder.hasView(QStringLiteral("DetailInfoCell"))) {
        builder.registerView(QStringLiteral("DetailInfoCell"), &DetailInfoCellView::makeLayout);
    }
}
