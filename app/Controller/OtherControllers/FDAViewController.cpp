/*
 * Builds the full-disk-access guide in code. The left column holds a title strip, three texts and
 * a three-row step grid, and the right column holds the draggable icon and a second button.
 * loadView() only creates the widgets and wires both buttons. setView() fills in localized texts
 * and colours, and updateView() adds the icon's path; viewWillAppear() runs updateView() on each
 * showing. An event filter on the hosting window notes a Close event, so viewWillDisappear() runs
 * `closeHandler` only after a user close and never when the window is hidden while the application
 * shuts down.
 */
#include "Controller/OtherControllers/FDAViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Service/PermissionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/SettingInfo.h"
#include "Util/UIUtil.h"
#include "kit/Builder.h"
#include "kit/Image.h"
#include "platform/foundation/Bundle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Height of the title strip above the body, in pixels.
constexpr int kTopHeight = 40;
// Side of the square drag icon, in pixels.
constexpr int kIconSize = 128;

// Makes a named text field. With `wraps` it becomes a word-wrapped multi-line field; only the step
// texts in the grid use that.
kit::TextField* label(QWidget* parent, const char* name, bool wraps) {
    auto* field = new kit::TextField(parent);
    field->setObjectName(QString::fromLatin1(name));
    if (wraps) {
        field->setUsesSingleLineMode(false);
        field->setLineBreakMode(kit::LineBreakMode::WordWrapping);
        field->setMinimumHeight(40);  // room for two lines
    }
    return field;
}

// Makes a named text-only button with a fixed height of 28, a minimum width of 120 and a
// pointing-hand cursor.
kit::Button* button(QWidget* parent, const char* name) {
    auto* made = new kit::Button(parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setImagePosition(kit::ImagePosition::NoImage);
    made->setFixedHeight(28);
    made->setMinimumWidth(120);
    made->setCursor(Qt::PointingHandCursor);
    return made;
}

// Makes a named 64×40 image view showing the named image asset.
kit::ImageView* picture(QWidget* parent, const char* name, const char* image) {
    auto* view = new kit::ImageView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setImage(kit::Image::named(QString::fromLatin1(image)));
    view->setFixedSize(64, 40);
    return view;
}

// `app_path` names the application folder; a bare name stands for the bundle that is running.
QString dragPath() {
    // An empty value also falls back to the bundle path. Only the first character is checked, so
    // any value starting with '/' is used unchanged, whether or not that folder exists.
    const std::string setting = SettingInfo::getString("app_path");
    if (!setting.empty() && setting.front() == '/') {
        return QString::fromStdString(setting);
    }
    return QString::fromStdString(platform::foundation::Bundle::main().bundlePath());
}

}  // namespace

// Stores the builder entry name as the nib name. loadView() below does not read it and builds the
// view itself.
FDAViewController::FDAViewController(QObject* parent) : SuperViewController(parent) {
    setNibName(QString::fromLatin1(nibIdentifier));
}

// The hasController() check turns a second call into a no-op. The factory makes a fresh controller
// each time the entry is instantiated.
void FDAViewController::registerNib() {
    kit::Builder& builder = kit::Builder::shared();
    if (!builder.hasController(QString::fromLatin1(nibIdentifier))) {
        builder.registerController(QString::fromLatin1(nibIdentifier), [] { return new FDAViewController(); });
    }
}

void FDAViewController::loadView() {
    // The root starts without a parent and becomes the controller's view through setView(root) at
    // the end of this method.
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("FDAView"));
    auto* column = new QVBoxLayout(root);
    // Side and top margins are zero so the title strip spans the full width; only the bottom gets
    // a 24-pixel margin.
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);

    topView = kit::View::make();
    topView->setObjectName(QStringLiteral("topView"));
    topView->setFixedHeight(kTopHeight);
    column->addWidget(topView);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(32, 20, 32, 0);
    body->setSpacing(28);
    // Stretch factor 1 gives the body all the height left below the 40-pixel title strip.
    column->addLayout(body, 1);

    auto* steps = new QVBoxLayout();
    steps->setSpacing(10);
    // The three upper texts stay single-line; only the grid's step texts wrap.
    titleLabel = label(root, "titleLabel", false);
    descriptionLabel = label(root, "descriptionLabel", false);
    stepsLabel = label(root, "stepsLabel", false);
    steps->addWidget(titleLabel);
    steps->addWidget(descriptionLabel);
    steps->addSpacing(8);
    steps->addWidget(stepsLabel);

    // Each grid row pairs a step text in column 0 with its button or picture, centred in column 1.
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(14);
    stepOneLabel = label(root, "stepOneLabel", true);
    openSystemPreferencesButton = button(root, "openSystemPreferencesButton");
    stepTwoLabel = label(root, "stepTwoLabel", true);
    unlockImage = picture(root, "unlockImage", "FdaUnlock");
    stepThreeLabel = label(root, "stepThreeLabel", true);
    grantImage = picture(root, "grantImage", "FdaGrant");
    grid->addWidget(stepOneLabel, 0, 0);
    grid->addWidget(openSystemPreferencesButton, 0, 1, Qt::AlignCenter);
    grid->addWidget(stepTwoLabel, 1, 0);
    grid->addWidget(unlockImage, 1, 1, Qt::AlignCenter);
    grid->addWidget(stepThreeLabel, 2, 0);
    grid->addWidget(grantImage, 2, 1, Qt::AlignCenter);
    // Column 0 takes all the spare width, so the controls in column 1 keep their fixed sizes.
    grid->setColumnStretch(0, 1);
    steps->addLayout(grid);
    // The trailing stretch keeps the step texts and the grid pinned to the top of the left column.
    steps->addStretch(1);
    body->addLayout(steps, 1);

    auto* drag = new QVBoxLayout();
    drag->setSpacing(10);
    // The stretches above and below centre the icon, its label and the button vertically in the
    // right column.
    drag->addStretch(1);
    dragImageView = new DragImageView(root);
    dragImageView->setObjectName(QStringLiteral("dragImageView"));
    dragImageView->setFixedSize(kIconSize, kIconSize);
    dragLabel = label(root, "dragLabel", false);
    rightOpenSystemPreferencesButton = button(root, "rightOpenSystemPreferencesButton");
    drag->addWidget(dragImageView, 0, Qt::AlignHCenter);
    drag->addWidget(dragLabel);
    drag->addSpacing(8);
    drag->addWidget(rightOpenSystemPreferencesButton, 0, Qt::AlignHCenter);
    drag->addStretch(1);
    body->addLayout(drag);

    // Each button calls its own virtual action. Both actions end in the same
    // PermissionService::openPreference() call.
    QObject::connect(openSystemPreferencesButton, &QAbstractButton::clicked, this,
                     [this] { leftOpenSystemPreferencesAction(); });
    QObject::connect(rightOpenSystemPreferencesButton, &QAbstractButton::clicked, this,
                     [this] { rightOpenSystemPreferencesAction(); });
    setView(root);
}

// Applies the current theme and language. Each text is looked up through LocalizationInfo by key,
// then styled with a font token and a colour token. It only touches widgets that already exist, so
// loadView() must have run first.
void FDAViewController::setView() {
    UIUtil& ui = UIUtil::instance();
    const auto text = [&](kit::TextField* field, const char* key, const char* font, const char* color,
                          kit::TextAlignment alignment) {
        field->setAttributedStringValue(ui.getAttributedString(LocalizationInfo::valueOf(QString::fromUtf8(key)),
                                                               QString::fromLatin1(font), QString::fromLatin1(color),
                                                               alignment));
    };
    // Both buttons get the same localized title and a card background with 6-pixel rounded
    // corners.
    const auto title = [&](kit::Button* target) {
        target->setAttributedTitle(ui.getAttributedString(LocalizationInfo::valueOf("fda_open_system_preferences"),
                                                          QStringLiteral("Font#12"),
                                                          QStringLiteral("SecondaryTextColor"),
                                                          kit::TextAlignment::Center));
        ui.setBackground(target, QStringLiteral("CardBackgroundColor"), 6);
    };
    ui.setBackground(topView, QStringLiteral("TitleBarBackgroundColor"));
    ui.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    // Two of these keys are whole sentences rather than snake_case names. They go through the same
    // LocalizationInfo lookup as the others.
    text(titleLabel, "Clean more with Full Disk Access", "Font#14", "SecondaryTextColor", kit::TextAlignment::Left);
    text(descriptionLabel, "Allow Brennox to find more junk by granting it full access to your disk.",
         "Font#12#Bold", "SecondaryTextColor", kit::TextAlignment::Left);
    text(stepsLabel, "fda_steps", "Font#14", "MainTextColor", kit::TextAlignment::Left);
    text(stepOneLabel, "fda_first_step", "Font#14", "SecondaryTextColor", kit::TextAlignment::Left);
    title(openSystemPreferencesButton);
    text(stepTwoLabel, "fda_second_step", "Font#14", "SecondaryTextColor", kit::TextAlignment::Left);
    text(stepThreeLabel, "fda_third_step", "Font#14", "SecondaryTextColor", kit::TextAlignment::Left);
    text(dragLabel, "fda_drag", "Font#14", "MainTextColor", kit::TextAlignment::Center);
    // Only the icon's image is set here. Its drag path is given in updateView().
    dragImageView->setImage(kit::Image::named(QStringLiteral("AppIcon")));
    title(rightOpenSystemPreferencesButton);
}

void FDAViewController::updateView() {
    // Reapplies every text and colour, then gives the icon the path from dragPath(). That path is
    // read from the settings again on each call, so a changed "app_path" shows up at the next
    // showing.
    setView();
    dragImageView->initial(dragPath());
}

void FDAViewController::leftOpenSystemPreferencesAction() {
    PermissionService::default_().openPreference();
}

void FDAViewController::rightOpenSystemPreferencesAction() {
    PermissionService::default_().openPreference();
}

void FDAViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    // The view may now sit in another top-level window. The filter moves to that window, so only
    // the current window's Close events are counted and the previous window no longer reports to
    // this controller.
    QWidget* window = view()->window();
    if (window != watchedWindow_) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = window;
        window->installEventFilter(this);
    }
    // Resetting here means a close noted during an earlier showing cannot start the handler for
    // this one.
    closeRequested_ = false;
    updateView();
}

void FDAViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    // Only a user's close starts the caller's work: windows hidden while the application quits (or
    // hidden for any other reason) run nothing, or a scan would start during shutdown.
    const bool closedByUser =
        closeRequested_ && !AppDelegate::isTerminating && !QCoreApplication::closingDown();
    // The flag is cleared on every path, so a later hide that had no close runs nothing.
    closeRequested_ = false;
    // `closeHandler` is kept after it runs, so it runs again on each later user close until
    // showWindow() replaces it.
    if (closedByUser && closeHandler) {
        closeHandler();
    }
}

bool FDAViewController::eventFilter(QObject* watched, QEvent* event) {
    // Only Close events on the watched top-level window count. The `watched != view()` test leaves
    // out the case where the view is itself that window.
    if (watched == watchedWindow_ && watched != view() && event->type() == QEvent::Close) {
        closeRequested_ = true;
    }
    // The event is never consumed here; it always goes on to the base class's filter.
    return SuperViewController::eventFilter(watched, event);
}
