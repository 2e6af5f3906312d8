/*
 * Hosts the preference panes under a 64-pixel strip of checkable tool buttons, one per item, and
 * switches between them. addTabViewItem() collects items before loadView() runs. loadView() builds
 * the strip and places each pane at the top-left of a layout-free area, with only the selected
 * pane visible. A button click goes to selectTab(), which records the new pane's size, updates
 * selectedIndex_ and the button marks, and swaps panes through transition(). It then resizes the
 * window to fit and logs a session event. flag_ holds the tabs visited during the current showing
 * and is cleared when the view disappears.
 */
#include "Controller/PreferenceControllers/PreferenceTabViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"

#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Height of the button strip, added to a pane's height to get the window's client height.
constexpr int stripHeight = 64;

}  // namespace

// Before loadView() there is no button, so the label is only stored; the strip reads it when it is
// built.
void TabViewItem::setLabel(const QString& label) {
    label_ = label;
    if (button_) {
        button_->setText(label);
    }
}

PreferenceTabViewController::PreferenceTabViewController(QObject* parent) : kit::ViewController(parent) {}

// Stops a running window resize before the controller that parents the animation is destroyed.
PreferenceTabViewController::~PreferenceTabViewController() {
    if (resizeAnimation_) {
        resizeAnimation_->stop();
    }
}

// Items must be added before loadView(), the only place where buttons are made and panes placed;
// an item added later gets neither.
void PreferenceTabViewController::addTabViewItem(kit::ViewController* pane, const QString& label,
                                                 const kit::Image& image) {
    addChildViewController(pane);
    items_.push_back(std::make_unique<TabViewItem>(pane, label, image));
}

// Returns null for any out-of-range index, including -1, and callers treat null as no tab.
TabViewItem* PreferenceTabViewController::tabViewItem(int index) const {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return nullptr;
    }
    return items_[static_cast<size_t>(index)].get();
}

// For example, the 560 by 330 General pane needs a 560 by 394 client area.
QSize PreferenceTabViewController::clientSizeFor(const QSize& paneSize) const {
    return {paneSize.width(), paneSize.height() + stripHeight};
}

QSize PreferenceTabViewController::preferredClientSize() const {
    const TabViewItem* shown = tabViewItem(selectedIndex_);
    return clientSizeFor(shown && shown->view() ? shown->view()->size() : QSize());
}

// Suffix for the session event logged on each switch. Indices past 3 give an empty suffix, so the
// event is just "Preferences:".
QString PreferenceTabViewController::eventName(int index) {
    switch (index) {
        case 0:
            return QStringLiteral("OpenGeneralSetting");
        case 1:
            return QStringLiteral("OpenDuplicateFinderSetting");
        case 2:
            return QStringLiteral("OpenSimilarImageFinderSetting");
        case 3:
            return QStringLiteral("OpenUninstallerSetting");
        default:
            return {};
    }
}

void PreferenceTabViewController::loadView() {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("PreferenceTabView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    strip_ = new QWidget(root);
    strip_->setObjectName(QStringLiteral("tabStrip"));
    strip_->setFixedHeight(stripHeight);
    auto* stripLayout = new QHBoxLayout(strip_);
    stripLayout->setContentsMargins(8, 4, 8, 4);
    stripLayout->setSpacing(4);
    stripLayout->addStretch(1);
    // An exclusive group whose button ids equal the item indices, so idClicked hands selectTab()
    // the tab index directly.
    buttons_ = new QButtonGroup(strip_);
    buttons_->setExclusive(true);
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        TabViewItem* item = items_[static_cast<size_t>(i)].get();
        auto* button = new QToolButton(strip_);
        button->setObjectName(QStringLiteral("tab%1").arg(i));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(item->image().icon());
        button->setIconSize(QSize(28, 28));
        button->setText(item->label());
        button->setMinimumWidth(84);
        buttons_->addButton(button, i);
        stripLayout->addWidget(button);
        // Kept so that setLabel() and markButtons() can reach the button later.
        item->button_ = button;
    }
    // With a stretch on each side, the buttons sit centred in the strip.
    stripLayout->addStretch(1);
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int index) { selectTab(index); });
    layout->addWidget(strip_);

    // No layout: every pane keeps its own size at the top-left corner of the area.
    tabView_ = new QWidget(root);
    tabView_->setObjectName(QStringLiteral("tabView"));
    layout->addWidget(tabView_, 1);

    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        // Loaded before it is placed, so the pane's own set-up sees no window yet.
        QWidget* pane = items_[static_cast<size_t>(i)]->view();
        if (!pane) {
            continue;
        }
        // Reparented into the area at its own size; only the selected pane starts visible.
        pane->setParent(tabView_);
        pane->move(0, 0);
        pane->setVisible(i == selectedIndex_);
    }
    // The root starts sized for the selected pane plus the strip.
    root->resize(preferredClientSize());
    setView(root);
    markButtons();
}

// Checks the selected tab's button and unchecks the rest; if selectedIndex_ is out of range, every
// button ends unchecked.
void PreferenceTabViewController::markButtons() {
    for (const auto& item : items_) {
        if (item->button_) {
            item->button_->setChecked(item.get() == tabViewItem(selectedIndex_));
        }
    }
}

// Clicking the current tab, or an index with no item, only restores the marks. Otherwise the order
// matters. The target's size is recorded first. selectedIndex_ changes before transition(), so its
// visited check sees the new index. tabViewDidSelect() runs last to resize the window and mark the
// tab visited.
void PreferenceTabViewController::selectTab(int index) {
    TabViewItem* from = tabViewItem(selectedIndex_);
    TabViewItem* to = tabViewItem(index);
    if (!to || to == from) {
        markButtons();
        return;
    }
    tabViewWillSelect(to);
    selectedIndex_ = index;
    markButtons();
    transition(from ? from->viewController() : nullptr, to->viewController(), transitionOptions_, {});
    tabViewDidSelect(to);
}

void PreferenceTabViewController::viewDidDisappear() {
    kit::ViewController::viewDidDisappear();
    // Forgets visited tabs, so on the next showing each tab counts as a first visit again.
    flag_.clear();
}

void PreferenceTabViewController::tabViewWillSelect(TabViewItem* item) {
    if (item && item->view()) {
        // The size that resizeWindowToFit() later fits the window to; it is stored per item and
        // overwritten on each selection.
        tabViewSizes_.insert(item, item->view()->size());
    }
}

void PreferenceTabViewController::tabViewDidSelect(TabViewItem* item) {
    if (!item) {
        return;
    }
    resizeWindowToFit(item);
    if (AppDelegate::sessionService) {
        AppDelegate::sessionService->addEvent(
            app::SessionEvent("Preferences:" + eventName(selectedIndex_).toStdString()));
    }
    // Recorded after transition(), so on a tab's first visit in a showing transition() skips its
    // frame adjustment and only resizeWindowToFit() resizes.
    if (std::find(flag_.begin(), flag_.end(), selectedIndex_) == flag_.end()) {
        flag_.push_back(selectedIndex_);
    }
}

void PreferenceTabViewController::resizeWindowToFit(TabViewItem* item) {
    const auto size = tabViewSizes_.constFind(item);
    // Nothing to do without a recorded size, or while the view is not inside a window.
    if (size == tabViewSizes_.constEnd() || !isViewLoaded() || !view()->parentWidget()) {
        return;
    }
    resizeWindow(clientSizeFor(*size), true);
}

// Resizes the window by the difference between the two panes. For example, a 560 by 394 window
// going from a 560 by 330 pane to a 480 by 250 one becomes 480 by 314.
void PreferenceTabViewController::setWindowFrame(kit::ViewController* from, kit::ViewController* to,
                                                 bool animated) {
    if (!from || !to || !isViewLoaded() || !view()->parentWidget()) {
        return;
    }
    const QSize oldPane = from->view()->size();
    const QSize newPane = to->view()->size();
    const QSize current = view()->window()->size();
    resizeWindow(QSize(current.width() + newPane.width() - oldPane.width(),
                       current.height() + newPane.height() - oldPane.height()),
                 animated);
}

// Only the size changes: in Qt's y-down space the window's top-left corner stays where it is.
void PreferenceTabViewController::resizeWindow(const QSize& clientSize, bool animated) {
    QWidget* window = view()->window();
    // A running resize is stopped and dropped, so two animations never drive the geometry at once.
    if (resizeAnimation_) {
        resizeAnimation_->stop();
        delete resizeAnimation_.data();
    }
    const QRect target(window->geometry().topLeft(), clientSize);
    // The size is set at once when not animated, when the duration is zero or negative, or while
    // the window is hidden.
    if (!animated || resizeDurationMs_ <= 0 || !window->isVisible()) {
        window->resize(clientSize);
        return;
    }
    // Parented to this controller and deleted when stopped, after which the QPointer
    // resizeAnimation_ clears.
    auto* animation = new QPropertyAnimation(window, "geometry", this);
    animation->setDuration(resizeDurationMs_);
    animation->setStartValue(window->geometry());
    animation->setEndValue(target);
    resizeAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PreferenceTabViewController::setPaneOpacity(QWidget* pane, qreal opacity) {
    if (!pane) {
        return;
    }
    // Full opacity removes the effect rather than keeping one at 1.0.
    if (opacity >= 1.0) {
        pane->setGraphicsEffect(nullptr);
        return;
    }
    // An existing opacity effect is reused; otherwise a new one is installed, replacing any other
    // effect.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(pane->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(pane);
        pane->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

void PreferenceTabViewController::transition(kit::ViewController* from, kit::ViewController* to,
                                             TabTransitionOptions options,
                                             std::function<void()> completionHandler) {
    if (!to) {
        return;
    }
    // Without animation, the old pane is hidden and the new one shown at the top-left at once, and
    // the completion runs synchronously.
    if (options == TabTransitionOptions::None) {
        if (from) {
            from->view()->hide();
        }
        if (to->view()->parentWidget() != tabView_) {
            to->view()->setParent(tabView_);
        }
        to->view()->move(0, 0);
        to->view()->show();
        if (completionHandler) {
            completionHandler();
        }
        return;
    }
    if (from) {
        paneWillDisappear(from);
    }
    paneWillAppear(to);
    // Only a tab already visited in this showing gets the difference-based window resize here.
    if (std::find(flag_.begin(), flag_.end(), selectedIndex_) != flag_.end()) {
        setWindowFrame(from, to, true);
    }
    // The swap completes on the next turn of the event loop, as an animation group of no length would.
    QPointer<kit::ViewController> oldPane(from);
    QPointer<kit::ViewController> newPane(to);
    QTimer::singleShot(0, this, [this, oldPane, newPane, completionHandler] {
        if (oldPane) {
            paneDidDisappear(oldPane);
        }
        if (newPane) {
            paneDidAppear(newPane);
        }
        if (completionHandler) {
            completionHandler();
        }
    });
}

void PreferenceTabViewController::paneWillDisappear(kit::ViewController* pane) {
    setPaneOpacity(pane->view(), 0.0);
}

// The incoming pane is made fully transparent, stacked beneath its siblings and shown, so nothing
// of it is seen until paneDidAppear() restores its opacity.
void PreferenceTabViewController::paneWillAppear(kit::ViewController* pane) {
    QWidget* view = pane->view();
    setPaneOpacity(view, 0.0);
    if (view->parentWidget() != tabView_) {
        view->setParent(tabView_);
    }
    view->move(0, 0);
    view->lower();
    view->show();
}

// Hidden rather than detached: the pane stays owned by the area and hears its disappearance.
void PreferenceTabViewController::paneDidDisappear(kit::ViewController* pane) {
    pane->view()->hide();
}

// Removes the opacity effect, so the pane shows fully.
void PreferenceTabViewController::paneDidAppear(kit::ViewController* pane) {
    setPaneOpacity(pane->view(), 1.0);
}

// The image sits above the label, both centred. With no image, the image view is hidden and only
// the label shows. The trailing stretch keeps both at the top.
CustomTabViewItemView::CustomTabViewItemView(const kit::Image* image, const QString& label, QWidget* parent)
    : QWidget(parent), imageView_(new kit::ImageView(this)), textField_(new kit::TextField(this)) {
    textField_->setEditable(false);
    textField_->setBordered(false);
    textField_->setStringValue(label);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    if (image) {
        imageView_->setImage(*image);
        imageView_->setFixedSize(image->size());
        layout->addWidget(imageView_, 0, Qt::AlignHCenter | Qt::AlignTop);
    } else {
        imageView_->hide();
    }
    layout->addWidget(textField_, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch(1);
}
