#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class PopUpButton;

// One entry of a pop-up button's menu: a title, an integer tag and a tick. Owned by its button;
// every change redraws the button.
class MenuItem {
public:
    // The tick states of the toolkit: off 0, on 1, mixed -1.
    static constexpr int OffState = 0;
    static constexpr int OnState = 1;
    static constexpr int MixedState = -1;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    int state() const { return state_; }
    void setState(int state);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

private:
    friend class PopUpButton;
    MenuItem(PopUpButton* owner, QString title, int tag)
        : owner_(owner), title_(std::move(title)), tag_(tag) {}

    PopUpButton* owner_;
    QString title_;
    int tag_ = 0;
    int state_ = OffState;
    bool enabled_ = true;
};

// A button that opens a menu of items. A pop-up shows the selected item's title and a choice selects
// that item; a pull-down always shows the first item's title and lists the items after it. A choice
// made in the menu (or through choose()) selects the item and then sends the action and the
// `activated` signal, once each. Main thread only.
class PopUpButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PopUpButton(QWidget* parent = nullptr);
    PopUpButton(bool pullsDown, QWidget* parent = nullptr);
    ~PopUpButton() override;

    bool pullsDown() const { return pullsDown_; }
    void setPullsDown(bool pullsDown);

    // Adds an item titled `title` with tag 0 (or `tag`) at the end; returns it.
    MenuItem* addItem(const QString& title);
    MenuItem* addItem(const QString& title, int tag);
    MenuItem* insertItem(const QString& title, int index);
    void removeItem(int index);
    void removeAllItems();

    // The items in menu order; pointers stay valid until the item is removed.
    std::vector<MenuItem*> itemArray() const;
    int numberOfItems() const { return static_cast<int>(items_.size()); }
    MenuItem* itemAt(int index) const;
    MenuItem* itemWithTag(int tag) const;
    int indexOfItem(const MenuItem* item) const;
    int indexOfItemWithTag(int tag) const;

    // -1 when nothing is selected (an empty menu).
    int indexOfSelectedItem() const { return selectedIndex_; }
    MenuItem* selectedItem() const { return itemAt(selectedIndex_); }
    // The selected item's tag; -1 with nothing selected.
    int selectedTag() const;
    QString titleOfSelectedItem() const;
    void selectItem(int index);
    // False when no item has that tag (the selection is kept).
    bool selectItemWithTag(int tag);

    // The colour of the title and the arrows; the palette's text colour when none is set.
    std::optional<QColor> contentTintColor() const { return tintColor_; }
    void setContentTintColor(const std::optional<QColor>& color);

    // What a choice runs, after selecting the item.
    void setAction(std::function<void(PopUpButton*)> action) { action_ = std::move(action); }

    // The user's choice of the item at `index`: selects it, then runs the action and emits
    // `activated`. A disabled item or an index naming no item does nothing.
    void choose(int index);

    // The menu while it is open (null otherwise).
    QMenu* openMenu() const { return menu_; }
    // Opens the menu at the button: a pop-up puts the selected item over the button, a pull-down
    // drops the menu below it.
    void popUp();

    // The title the button shows.
    QString displayedTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class MenuItem;
    void itemChanged();

    std::vector<std::unique_ptr<MenuItem>> items_;
    int selectedIndex_ = -1;
    bool pullsDown_ = false;
    std::optional<QColor> tintColor_;
    std::function<void(PopUpButton*)> action_;
    QPointer<QMenu> menu_;
};

}  // namespace kit
