#pragma once

#include "kit/Image.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"
#include "kit/ViewController.h"

#include <QHash>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QPropertyAnimation;
class QToolButton;

// One tab of the preference tab controller: the pane's controller, its label and its strip icon.
class TabViewItem {
public:
    TabViewItem(kit::ViewController* viewController, QString label, kit::Image image)
        : viewController_(viewController), label_(std::move(label)), image_(std::move(image)) {}

    kit::ViewController* viewController() const { return viewController_; }
    // The pane's view, made on first use.
    QWidget* view() const { return viewController_ ? viewController_->view() : nullptr; }
    QString label() const { return label_; }
    // Renames the tab; the strip button follows.
    void setLabel(const QString& label);
    const kit::Image& image() const { return image_; }

private:
    friend class PreferenceTabViewController;
    QPointer<kit::ViewController> viewController_;
    QString label_;
    kit::Image image_;
    QPointer<QToolButton> button_;
};

// Which pane changes the tab controller animates itself. `None` swaps the panes at once.
enum class TabTransitionOptions : int { None = 0, Crossfade = 1, SlideUp = 2, SlideDown = 3 };

// The tab controller of the preferences window: a strip of checkable buttons (icon above label) over
// the pane area. Every pane keeps its own size and the window's client area is strip plus pane; a tab
// change resizes the window with its top-left corner in place, crossfades the panes and records the
// tab opened. Main thread only.
class PreferenceTabViewController : public kit::ViewController {
    Q_OBJECT
public:
    explicit PreferenceTabViewController(QObject* parent = nullptr);
    ~PreferenceTabViewController() override;

    // Adds a pane (a child controller) with its tab; before the view loads.
    void addTabViewItem(kit::ViewController* pane, const QString& label, const kit::Image& image);
    const std::vector<std::unique_ptr<TabViewItem>>& tabViewItems() const { return items_; }
    TabViewItem* tabViewItem(int index) const;
    int selectedTabViewItemIndex() const { return selectedIndex_; }

    // The user's click on tab `index`: willSelect, the pane transition, then didSelect. The tab on
    // show or an index naming no tab does nothing.
    void selectTab(int index);

    TabTransitionOptions transitionOptions() const { return transitionOptions_; }
    void setTransitionOptions(TabTransitionOptions options) { transitionOptions_ = options; }
    // Length of the window's resize animation; 0 resizes at once.
    void setResizeDuration(int milliseconds) { resizeDurationMs_ = milliseconds; }

    // Per tab, the pane size taken just before its last selection; never emptied.
    const QHash<const TabViewItem*, QSize>& tabViewSizes() const { return tabViewSizes_; }
    // The tabs selected since the view last disappeared, each once, in order of first selection.
    const std::vector<int>& flag() const { return flag_; }

    // The pane area (the tab view that holds the panes).
    QWidget* tabView() const { return tabView_; }
    QWidget* strip() const { return strip_; }
    // The client size that shows the strip and a pane of `paneSize`.
    QSize clientSizeFor(const QSize& paneSize) const;
    // The client size that shows the strip and the selected pane.
    QSize preferredClientSize() const;

    virtual void tabViewWillSelect(TabViewItem* item);
    virtual void tabViewDidSelect(TabViewItem* item);
    // Changes panes; `completionHandler` runs once the new pane shows, also in the plain swap.
    virtual void transition(kit::ViewController* from, kit::ViewController* to, TabTransitionOptions options,
                            std::function<void()> completionHandler);
    virtual void paneWillDisappear(kit::ViewController* pane);
    virtual void paneWillAppear(kit::ViewController* pane);
    virtual void paneDidDisappear(kit::ViewController* pane);
    virtual void paneDidAppear(kit::ViewController* pane);

    void loadView() override;
    void viewDidDisappear() override;

    static QString eventName(int index);

private:
    void resizeWindowToFit(TabViewItem* item);
    void setWindowFrame(kit::ViewController* from, kit::ViewController* to, bool animated);
    void resizeWindow(const QSize& clientSize, bool animated);
    void setPaneOpacity(QWidget* pane, qreal opacity);
    void markButtons();

    std::vector<std::unique_ptr<TabViewItem>> items_;
    QHash<const TabViewItem*, QSize> tabViewSizes_;
    std::vector<int> flag_;
    int selectedIndex_ = 0;
    TabTransitionOptions transitionOptions_ = TabTransitionOptions::Crossfade;
    int resizeDurationMs_ = 200;
    QPointer<QWidget> strip_;
    QPointer<QWidget> tabView_;
    QPointer<QButtonGroup> buttons_;
    QPointer<QPropertyAnimation> resizeAnimation_;
};

// A tab face: an image with a label 5 points below it, both centred. Without an image the label sits
// at the top.
class CustomTabViewItemView : public QWidget {
    Q_OBJECT
public:
    CustomTabViewItemView(const kit::Image* image, const QString& label, QWidget* parent = nullptr);

    kit::ImageView* imageView() const { return imageView_; }
    kit::TextField* textField() const { return textField_; }

private:
    kit::ImageView* imageView_;
    kit::TextField* textField_;
};
