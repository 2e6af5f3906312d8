#include "View/CheckButton.h"

#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "Util/Util.h"

CheckButton::CheckButton(QWidget* parent) : kit::Button(parent) {}

void CheckButton::awakeFromNib() {
    setImageScaling(kit::ImageScaling::ProportionallyDown);
}

void CheckButton::setState(const QVariant& state, bool isSelected) {
    switch (state.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            break;
        default:
            return;
    }
    // Values outside int's range are no check state either; they show the default image.
    bool fits = false;
    const int value = state.toInt(&fits);
    const auto image = Util::getCheckStateImage(fits ? value : 2, isSelected);
    setImage(image ? *image : kit::Image());
}

void CheckButton::changeImage(bool status, bool isCheck) {
    kit::Button::setState(isCheck ? 1 : 0);
    showImage(isCheck ? (status ? checkedselected : checkedunselect) : (status ? uncheckselected : uncheckunselect));
}

void CheckButton::changeImage(bool status, int checkState) {
    kit::Button::setState(checkState);
    switch (checkState) {
        case -1: showImage(status ? mixedselected : mixedunselected); break;
        case 1: showImage(status ? checkedselected : checkedunselect); break;
        default: showImage(status ? uncheckselected : uncheckunselect); break;
    }
}

void CheckButton::showImage(QString name) {
    if (UIInfo::defaults().mode() == QLatin1String("Dark")) name += QStringLiteral("Dark");
    setImage(kit::Image::named(name));
}

void CheckButton::changeState(bool state) {
    showTitle(state ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
}

void CheckButton::setSelectAllButtonState(bool state) {
    setImagePosition(kit::ImagePosition::NoImage);
    setImage(kit::Image());
    // The key set as a plain title first would be replaced before anything could show or read it:
    // the styled title alone, so a button flipping between its two titles keeps both laid out.
    showTitle(state ? QStringLiteral("Select All") : QStringLiteral("Deselect All"));
}

void CheckButton::showTitle(const QString& key) {
    const MyUI style = UIInfo::defaults().nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor"));
    setAttributedTitle(
        UIUtil::instance().getAttributedString(LocalizationInfo::valueOf(key), style, kit::TextAlignment::Right));
}
