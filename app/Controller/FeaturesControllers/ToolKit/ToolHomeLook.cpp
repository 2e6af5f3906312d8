/*
 * Applies the shared toolkit Home look to whichever outlets are given, translating the tool's name
 * and description keys first. Every outlet except the view is checked before use, so a screen
 * without a Back button or a start button is still styled.
 */
#include "Controller/FeaturesControllers/ToolKit/ToolHomeLook.h"

#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/StartButton.h"
#include "kit/Button.h"
#include "kit/TextField.h"

namespace toolhome {

void style(const Outlets& outlets, const QString& name, const QString& description) {
    UIUtil& util = UIUtil::instance();
    const QString title = LocalizationInfo::valueOf(name);
    util.setBackground(outlets.view, QStringLiteral("ToolKitPanelBackgroundColor"));
    // The same title-bar font is used for both the Back title and the centred tool name.
    const MyUI bar = UIInfo::defaults().nsMyUI(QStringLiteral("TitleBarFont"));
    if (outlets.backButton) {
        outlets.backButton->setAttributedTitle(util.getAttibuteString(LocalizationInfo::valueOf(QStringLiteral("Back")), bar));
    }
    if (outlets.titleLabel) {
        outlets.titleLabel->setAttributedStringValue(util.getAttibuteString(title, bar));
        outlets.titleLabel->setAlignment(kit::TextAlignment::Center);
    }
    if (outlets.contentTitle) {
        outlets.contentTitle->setAttributedStringValue(util.getAttributedString(
            title, QStringLiteral("Font#22"), QStringLiteral("MainTextColor"), kit::TextAlignment::Center));
    }
    if (outlets.contentDescription) {
        outlets.contentDescription->setAttributedStringValue(
            util.getAttributedString(LocalizationInfo::valueOf(description), QStringLiteral("Font#14"),
                                     QStringLiteral("LightGrayColor"), kit::TextAlignment::Center));
    }
    // The radius is set first, and awakeFromNib then runs the start button's set-up again.
    if (outlets.startButton) {
        outlets.startButton->radius = 24;
        outlets.startButton->awakeFromNib();
    }
}

}  // namespace toolhome
