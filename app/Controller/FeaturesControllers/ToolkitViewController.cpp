/*
 * Builds the Toolkit page in code, with a title, a description and three clickable tool cards, and
 * registers it as a builder view. It then fetches the widgets back by object name in loadView, so
 * every name set in makePage and makeCard must match a lookup there. viewDidLoad gives each card
 * its icon and click handler. On each appearance, setText and setView translate and style the
 * labels. A card click lays an overlay over the window and hands the shared overlay host the
 * chosen tool's container. Both the host and the container are made lazily, parented to the page
 * and reused.
 */
#include "Controller/FeaturesControllers/ToolkitViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderViewController.h"
#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageViewController.h"
#include "Controller/OtherControllers/MaskViewController.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIUtil.h"
#include "View/Window/ToolOverlayWindow.h"
#include "kit/Builder.h"
#include "kit/Image.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Serves as both the builder view key and the page's object name.
const QString kPageNib = QStringLiteral("ToolkitPage");

// A wrapping label word-wraps over several lines. A non-wrapping one keeps a single line and cuts
// off its tail.
kit::TextField* label(QWidget* parent, const QString& name, bool wraps) {
    auto* field = new kit::TextField(parent);
    field->setObjectName(name);
    field->setAlignment(kit::TextAlignment::Center);
    field->setUsesSingleLineMode(!wraps);
    field->setLineBreakMode(wraps ? kit::LineBreakMode::WordWrapping : kit::LineBreakMode::TruncatingTail);
    field->setSelectable(false);
    // Presses go to the card under the label.
    field->setAttribute(Qt::WA_TransparentForMouseEvents);
    return field;
}

// Child names are the stem plus a suffix. For example, "shredder" gives "shredderImage",
// "shredderTitle" and "shredderDescription", which loadView looks up.
QWidget* makeCard(QWidget* parent, const QString& stem, const QString& panelName) {
    auto* card = kit::View::make<ToolKitPanel>(parent);
    card->setObjectName(panelName);
    // Inside the 220-point card, every child is centred: the icon takes 62+96+62, the title
    // 12+196+12 and the description 18+184+18.
    card->setFixedSize(220, 280);
    auto* icon = new kit::ImageView(card);
    icon->setObjectName(stem + QStringLiteral("Image"));
    icon->setGeometry(62, 40, 96, 96);
    icon->setImageScaling(kit::ImageScaling::ProportionallyUpOrDown);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    label(card, stem + QStringLiteral("Title"), false)->setGeometry(12, 154, 196, 30);
    label(card, stem + QStringLiteral("Description"), true)->setGeometry(18, 192, 184, 72);
    return card;
}

// Registered as the factory for "ToolkitPage", so the page's widgets are built by this function
// rather than from a file.
QWidget* makePage() {
    auto* page = new QWidget();
    page->setObjectName(kPageNib);
    page->resize(780, 612);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(8);
    auto* title = label(page, QStringLiteral("toolKitTitle"), false);
    title->setMinimumHeight(34);
    column->addWidget(title);
    auto* description = label(page, QStringLiteral("toolKitDescription"), false);
    description->setMinimumHeight(20);
    column->addWidget(description);
    // The stretches of 1 above and 2 below split the spare height one third over the cards and two
    // thirds under them.
    column->addStretch(1);
    auto* row = new QHBoxLayout();
    row->setSpacing(24);
    row->addStretch(1);
    // Three 220-point cards with 24-point gaps need 708 points, which fits the 780-point page
    // inside its 24-point side margins. The stretches on both sides centre the row.
    row->addWidget(makeCard(page, QStringLiteral("shredder"), QStringLiteral("shredderPanel")));
    row->addWidget(makeCard(page, QStringLiteral("extension"), QStringLiteral("extensionPanel")));
    row->addWidget(makeCard(page, QStringLiteral("similarPhoto"), QStringLiteral("similarPhotoPanel")));
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(2);
    return page;
}

// A null field is skipped. Otherwise the key is translated and set as centred attributed text.
void styleLabel(kit::TextField* field, const QString& key, const QString& font, const QString& color) {
    if (!field) return;
    field->setAttributedStringValue(UIUtil::instance().getAttributedString(LocalizationInfo::valueOf(key), font,
                                                                           color, kit::TextAlignment::Center));
}

}  // namespace

ToolkitViewController::ToolkitViewController(QObject* parent) : SuperViewController(parent) {
    // Registration happens at most once across instances. The nib name then tells the base class
    // which builder view to load.
    if (!kit::Builder::shared().hasView(kPageNib)) kit::Builder::shared().registerView(kPageNib, makePage);
    setNibName(kPageNib);
}

void ToolkitViewController::registerController() {
    auto& builder = kit::Builder::shared();
    if (!builder.hasController(QString::fromLatin1(identifier))) {
        builder.registerController(QString::fromLatin1(identifier), [] { return new ToolkitViewController(); });
    }
    // The overlay host and the two tool containers are registered here as well, so that clicks can
    // build them through the builder.
    MaskViewController::registerController();
    ShredderViewController::registerController();
    SimilarImageViewController::registerController();
}

void ToolkitViewController::loadView() {
    SuperViewController::loadView();
    QWidget* root = view();
    // Each lookup uses an object name given in makePage or makeCard. A name that does not match
    // leaves the pointer null, and later code then skips that widget.
    shredderPanel = kit::findOutlet<ToolKitPanel>(root, QStringLiteral("shredderPanel"));
    shredderImage = kit::findOutlet<kit::ImageView>(root, QStringLiteral("shredderImage"));
    shredderTitle = kit::findOutlet<kit::TextField>(root, QStringLiteral("shredderTitle"));
    shredderDescription = kit::findOutlet<kit::TextField>(root, QStringLiteral("shredderDescription"));
    extensionPanel = kit::findOutlet<ToolKitPanel>(root, QStringLiteral("extensionPanel"));
    extensionImage = kit::findOutlet<kit::ImageView>(root, QStringLiteral("extensionImage"));
    extensionTitle = kit::findOutlet<kit::TextField>(root, QStringLiteral("extensionTitle"));
    extensionDescription = kit::findOutlet<kit::TextField>(root, QStringLiteral("extensionDescription"));
    similarPhotoPanel = kit::findOutlet<ToolKitPanel>(root, QStringLiteral("similarPhotoPanel"));
    similarPhotoImage = kit::findOutlet<kit::ImageView>(root, QStringLiteral("similarPhotoImage"));
    similarPhotoTitle = kit::findOutlet<kit::TextField>(root, QStringLiteral("similarPhotoTitle"));
    similarPhotoDescription = kit::findOutlet<kit::TextField>(root, QStringLiteral("similarPhotoDescription"));
    toolKitTitle = kit::findOutlet<kit::TextField>(root, QStringLiteral("toolKitTitle"));
    toolKitDescription = kit::findOutlet<kit::TextField>(root, QStringLiteral("toolKitDescription"));
}

// Runs after loadView, so the outlets are already looked up.
void ToolkitViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    const auto setUp = [this](ToolKitPanel* panel, kit::ImageView* image, const QString& imageName,
                              const QString& name, kit::TextField* title, kit::TextField* description) {
        if (image) image->setImage(kit::Image::named(imageName));
        if (panel) {
            // The panel keeps the two labels and a click callback that routes back to
            // panelClickedAction with the panel as sender. The third argument is 16.
            panel->initial(name, title, description, 16, [this](ToolKitPanel* sender) { panelClickedAction(sender); });
        }
    };
    setUp(shredderPanel, shredderImage, QStringLiteral("ShredderIcon"), QStringLiteral("shredder"), shredderTitle,
          shredderDescription);
    setUp(extensionPanel, extensionImage, QStringLiteral("ExtensionIcon"), QStringLiteral("extensions"),
          extensionTitle, extensionDescription);
    setUp(similarPhotoPanel, similarPhotoImage, QStringLiteral("SimilarImageIcon"), QStringLiteral("similarPhoto"),
          similarPhotoTitle, similarPhotoDescription);
}

// The text is set before the styling, because setView restyles the Toolkit title from whatever
// text it currently holds.
void ToolkitViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    setText();
    setView();
}

// Clears each panel's references to the title and description labels it was handed in viewDidLoad.
void ToolkitViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    for (ToolKitPanel* panel : {shredderPanel.data(), extensionPanel.data(), similarPhotoPanel.data()}) {
        if (!panel) continue;
        panel->titleLabel = nullptr;
        panel->descriptionLabel = nullptr;
    }
}

// Only the Toolkit title gets plain text here. The card labels get their text while being styled
// in setView.
void ToolkitViewController::setText() {
    if (toolKitTitle) toolKitTitle->setStringValue(LocalizationInfo::valueOf(QStringLiteral("ToolKit")));
}

// The card labels are translated and styled in one step. The Toolkit title keeps the text setText
// gave it and only gets the 22-point font.
void ToolkitViewController::setView() {
    UIUtil::instance().setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    const QString title = QStringLiteral("Font#20");
    const QString body = QStringLiteral("Font#14");
    const QString titleColor = QStringLiteral("SecondaryTextColor");
    const QString bodyColor = QStringLiteral("MainTextColor");
    styleLabel(shredderTitle, QStringLiteral("Shredder"), title, titleColor);
    styleLabel(shredderDescription, QStringLiteral("Erase unwanted files and folders with secure removal"), body,
               bodyColor);
    styleLabel(extensionTitle, QStringLiteral("Extensions"), title, titleColor);
    styleLabel(extensionDescription,
               QStringLiteral("Easily manage built-in plugins, proxy, services and startup items"), body, bodyColor);
    styleLabel(similarPhotoTitle, QStringLiteral("Similar Image Finder"), title, titleColor);
    styleLabel(similarPhotoDescription,
               QStringLiteral("Easily clean up similar but needless images to optimize your Mac"), body, bodyColor);
    if (toolKitTitle) {
        toolKitTitle->setAttributedStringValue(UIUtil::instance().getAttributedString(
            toolKitTitle->stringValue(), QStringLiteral("Font#22"), titleColor, kit::TextAlignment::Center));
    }
}

// Repeats the appearance steps in the same order, so a theme or language change restyles the page.
void ToolkitViewController::updateView() {
    setText();
    setView();
}

// The host is created only once. It is also created again if the QPointer has been cleared because
// the host was deleted.
MaskViewController* ToolkitViewController::maskViewController() {
    if (!maskViewController_) {
        MaskViewController::registerController();
        // Registration comes first so the builder always has an entry to build from. If the result
        // is not a MaskViewController, the cast yields null.
        maskViewController_ = qobject_cast<MaskViewController*>(
            kit::Builder::shared().instantiateController(QString::fromLatin1(MaskViewController::identifier)));
        // Parenting to the page ties the host's lifetime to the page's.
        if (maskViewController_) maskViewController_->setParent(this);
    }
    return maskViewController_;
}

// Reuses the controller in `slot` while it is still alive. Otherwise it asks the builder for
// `identifier`.
kit::ViewController* ToolkitViewController::tool(QPointer<kit::ViewController>& slot, const QString& identifier) {
    if (!slot) {
        slot = kit::Builder::shared().instantiateController(identifier);
        // An identifier with no factory gives an empty ViewController, so a click still opens
        // something.
        if (!slot) slot = new kit::ViewController();
        // Parented to the page, so the same container is returned on later clicks.
        slot->setParent(this);
    }
    return slot;
}

kit::ViewController* ToolkitViewController::shredderViewController() {
    return tool(shredderViewController_, QStringLiteral("Shredder"));
}

kit::ViewController* ToolkitViewController::extensionViewController() {
    return tool(extensionViewController_, QStringLiteral("Extension"));
}

kit::ViewController* ToolkitViewController::similarImageViewController() {
    return tool(similarImageViewController_, QStringLiteral("SimilarImage"));
}

// The flow is a guard, then the host, then a new overlay over the window, then the chosen
// container, then the session event, and finally the overlay is shown.
void ToolkitViewController::panelClickedAction(ToolKitPanel* sender) {
    QWidget* page = view();
    QWidget* window = page->window();
    // QWidget::window() returns the widget itself when it has no parent window. This check
    // therefore catches a page that has not been placed into a window yet.
    if (!sender || window == page) {
        LOG_ERROR_AT("panelClickedAction(sender:)", "View.Window is Nil");
        return;
    }
    // Without a host nothing is created, and the click is dropped.
    MaskViewController* host = maskViewController();
    if (!host) return;
    // A new overlay, parented to the window, is made on every click and shows the one shared
    // host's view.
    auto* overlay = new ToolOverlayWindow(window);
    overlay->setContentView(host->view());
    // The host is given the window and a rect that covers the window's whole client area from the
    // origin.
    host->parentWindow = window;
    host->parentViewRect = QRect(0, 0, window->width(), window->height());

    kit::ViewController* container = nullptr;
    std::string event;
    // The names compared here are those given to panel->initial in viewDidLoad.
    if (sender->name == QLatin1String("extensions")) {
        container = extensionViewController();
        event = "Extension:Open";
    } else if (sender->name == QLatin1String("similarPhoto")) {
        container = similarImageViewController();
        event = "SimilarImageFinder:Open";
    } else {
        container = shredderViewController();
        event = "Shredder:Open";
    }
    // The event is recorded only when the app delegate has a session service.
    if (auto service = AppDelegate::sessionService) service->addEvent(app::SessionEvent(event));
    // The container is handed to the host before the overlay comes to the front.
    host->insideViewController = container;
    overlay->orderFront();
}
