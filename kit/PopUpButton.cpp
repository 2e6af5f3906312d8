/*
 * A button that shows a menu of the MenuItems it owns. A pop-up's title is the selected item,
 * while a pull-down always shows item 0 and leaves it out of its menu. items_ owns the items, and
 * selectedIndex_ tracks the selection, set to -1 when there are no items. Every change to the
 * items, their titles or states, or the selection calls itemChanged to redo the geometry and
 * repaint. A click opens a QMenu that deletes itself on close; choosing an entry selects it, calls
 * action_ and emits activated.
 */
#include "kit/PopUpButton.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kit {

namespace {

// Shared by sizeHint and paintEvent, so the measured width and the drawn layout agree.
constexpr int kHorizontalPadding = 8;
constexpr int kArrowWidth = 7;
constexpr int kArrowGap = 6;

}  // namespace

void MenuItem::setTitle(const QString& title) {
    // Items tell their owner about each change, so a new title can change the button's size hint.
    title_ = title;
    owner_->itemChanged();
}

void MenuItem::setState(int state) {
    state_ = state;
    owner_->itemChanged();
}

PopUpButton::PopUpButton(QWidget* parent) : PopUpButton(false, parent) {}

PopUpButton::PopUpButton(bool pullsDown, QWidget* parent) : QAbstractButton(parent), pullsDown_(pullsDown) {
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &PopUpButton::popUp);
}

PopUpButton::~PopUpButton() {
    // An open menu is closed; because popUp sets WA_DeleteOnClose, closing it also deletes it.
    if (menu_) {
        menu_->close();
    }
}

void PopUpButton::setPullsDown(bool pullsDown) {
    pullsDown_ = pullsDown;
    itemChanged();
}

MenuItem* PopUpButton::addItem(const QString& title) {
    return addItem(title, 0);
}

MenuItem* PopUpButton::addItem(const QString& title, int tag) {
    MenuItem* item = insertItem(title, numberOfItems());
    item->tag_ = tag;
    return item;
}

MenuItem* PopUpButton::insertItem(const QString& title, int index) {
    // Out-of-range indexes are clamped: -3 inserts first, and anything past the end appends.
    index = std::clamp(index, 0, numberOfItems());
    auto* item = new MenuItem(this, title, 0);
    items_.insert(items_.begin() + index, std::unique_ptr<MenuItem>(item));
    // The first item added to an empty button becomes selected. Inserting at or before the
    // selection shifts it, so that the same item stays selected: with 2 selected, inserting at 1
    // moves the selection to 3.
    if (selectedIndex_ < 0) {
        selectedIndex_ = 0;
    } else if (index <= selectedIndex_ && numberOfItems() > 1) {
        ++selectedIndex_;
    }
    itemChanged();
    return item;
}

void PopUpButton::removeItem(int index) {
    if (index < 0 || index >= numberOfItems()) {
        return;
    }
    items_.erase(items_.begin() + index);
    if (items_.empty()) {
        selectedIndex_ = -1;
    } else if (index < selectedIndex_ || selectedIndex_ >= numberOfItems()) {
        --selectedIndex_;
    }
    itemChanged();
}

void PopUpButton::removeAllItems() {
    items_.clear();
    selectedIndex_ = -1;
    itemChanged();
}

// The pointers stay owned by the button and dangle once their item is removed.
std::vector<MenuItem*> PopUpButton::itemArray() const {
    std::vector<MenuItem*> result;
    result.reserve(items_.size());
    for (const auto& item : items_) {
        result.push_back(item.get());
    }
    return result;
}

MenuItem* PopUpButton::itemAt(int index) const {
    return index >= 0 && index < numberOfItems() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

MenuItem* PopUpButton::itemWithTag(int tag) const {
    return itemAt(indexOfItemWithTag(tag));
}

int PopUpButton::indexOfItem(const MenuItem* item) const {
    for (int i = 0; i < numberOfItems(); ++i) {
        if (items_[static_cast<size_t>(i)].get() == item) {
            return i;
        }
    }
    return -1;
}

// The first item with the tag wins; -1 when none has it.
int PopUpButton::indexOfItemWithTag(int tag) const {
    for (int i = 0; i < numberOfItems(); ++i) {
        if (items_[static_cast<size_t>(i)]->tag() == tag) {
            return i;
        }
    }
    return -1;
}

int PopUpButton::selectedTag() const {
    const MenuItem* item = selectedItem();
    // -1 when nothing is selected, which cannot be told apart from an item tagged -1.
    return item ? item->tag() : -1;
}

QString PopUpButton::titleOfSelectedItem() const {
    const MenuItem* item = selectedItem();
    return item ? item->title() : QString();
}

void PopUpButton::selectItem(int index) {
    // -1 is accepted and clears the selection; other indexes outside the list are ignored.
    if (index < -1 || index >= numberOfItems()) {
        return;
    }
    selectedIndex_ = index;
    itemChanged();
}

bool PopUpButton::selectItemWithTag(int tag) {
    const int index = indexOfItemWithTag(tag);
    if (index < 0) {
        return false;
    }
    selectItem(index);
    return true;
}

void PopUpButton::setContentTintColor(const std::optional<QColor>& color) {
    tintColor_ = color;
    update();
}

void PopUpButton::choose(int index) {
    const MenuItem* item = itemAt(index);
    if (!item || !item->isEnabled()) {
        return;
    }
    // The selection changes before action_ runs and before activated is emitted, so both see the
    // chosen item selected.
    selectItem(index);
    if (action_) {
        action_(this);
    }
    emit activated(index);
}

void PopUpButton::popUp() {
    // One menu at a time, and none when there are no items.
    if (menu_ || items_.empty()) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(font());
    QAction* selectedAction = nullptr;
    // A pull-down's item 0 is its title, so the menu starts at item 1; the captured index is still
    // the index in items_.
    for (int i = pullsDown_ ? 1 : 0; i < numberOfItems(); ++i) {
        const MenuItem* item = itemAt(i);
        QAction* action = menu->addAction(item->title());
        action->setEnabled(item->isEnabled());
        // Any state other than OffState is shown as a check mark.
        if (item->state() != MenuItem::OffState) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (i == selectedIndex_) {
            selectedAction = action;
        }
        // The menu may trigger after the button is gone; the QPointer then turns the choice into
        // nothing.
        QPointer<PopUpButton> self(this);
        connect(action, &QAction::triggered, this, [self, i] {
            if (self) {
                self->choose(i);
            }
        });
    }
    menu_ = menu;
    // A pull-down opens below the button. A pop-up opens with its selected entry placed over the
    // button, or below the button when the selected entry is not in the menu.
    if (pullsDown_ || !selectedAction) {
        menu->popup(mapToGlobal(QPoint(0, height())));
    } else {
        menu->popup(mapToGlobal(QPoint(0, 0)), selectedAction);
    }
}

QString PopUpButton::displayedTitle() const {
    if (pullsDown_) {
        const MenuItem* first = itemAt(0);
        return first ? first->title() : QString();
    }
    return titleOfSelectedItem();
}

QSize PopUpButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const auto& item : items_) {
        widest = std::max(widest, metrics.horizontalAdvance(item->title()));
    }
    // With a widest title of 80 pixels, the width is 8·2 + 80 + 6 + 7 = 109; the height is the
    // font's height plus 6.
    return {kHorizontalPadding * 2 + widest + kArrowGap + kArrowWidth, metrics.height() + 6};
}

void PopUpButton::itemChanged() {
    updateGeometry();
    update();
}

void PopUpButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor tint = tintColor_.value_or(palette().color(QPalette::ButtonText));
    if (!isEnabled()) {
        // A disabled button is drawn at 40% of the tint's opacity, and the frame at a quarter of
        // that.
        tint.setAlphaF(tint.alphaF() * 0.4);
    }
    QColor frame = tint;
    frame.setAlphaF(tint.alphaF() * 0.25);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(Qt::NoBrush);
    // A half-pixel inset places the one-pixel outline on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

    const QRect textRect =
        rect().adjusted(kHorizontalPadding, 0, -(kHorizontalPadding + kArrowWidth + kArrowGap), 0);
    painter.setPen(tint);
    painter.setFont(font());
    const QString title = QFontMetrics(font()).elidedText(displayedTitle(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, title);

    // A pull-down shows one chevron pointing down; a pop-up a pair pointing up and down.
    const qreal x = width() - kHorizontalPadding - kArrowWidth;
    const qreal midY = height() / 2.0;
    painter.setPen(QPen(tint, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath arrows;
    if (pullsDown_) {
        arrows.moveTo(x, midY - 1.5);
        arrows.lineTo(x + kArrowWidth / 2.0, midY + 2);
        arrows.lineTo(x + kArrowWidth, midY - 1.5);
    } else {
        arrows.moveTo(x, midY - 2);
        arrows.lineTo(x + kArrowWidth / 2.0, midY - 5);
        arrows.lineTo(x + kArrowWidth, midY - 2);
        arrows.moveTo(x, midY + 2);
        arrows.lineTo(x + kArrowWidth / 2.0, midY + 5);
        arrows.lineTo(x + kArrowWidth, midY + 2);
    }
    painter.drawPath(arrows);
}

}  // namespace kit
