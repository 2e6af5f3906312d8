/*
 * Exercises PopUpButton's item list, its choice handling, the menu it opens and how it draws.
 * `addSortItems` builds four items tagged 1 to 4. `actionTexts` flattens a menu into its action
 * titles, marking checked ones with a trailing "*" so a whole menu compares as one vector.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>

#include "ScreenGrab.h"
#include "kit/PopUpButton.h"

using kit::MenuItem;
using kit::PopUpButton;

namespace {

void addSortItems(PopUpButton& button) {
    button.addItem("Name", 1);
    button.addItem("Size", 2);
    button.addItem("Ascending", 3);
    button.addItem("Descending", 4);
}

std::vector<QString> actionTexts(const QMenu* menu) {
    std::vector<QString> texts;
    for (const QAction* action : menu->actions()) {
        texts.push_back(action->text() + (action->isChecked() ? "*" : ""));
    }
    return texts;
}

}  // namespace

TEST(PopUpButton, ItemsKeepTagsTicksAndTheSelectionAcrossEdits) {
    PopUpButton button;
    // An empty button reports tag -1 and no item. Adding the first item selects index 0 on its
    // own, as the checks after `addSortItems` show.
    EXPECT_EQ(button.selectedTag(), -1);
    EXPECT_EQ(button.selectedItem(), nullptr);
    addSortItems(button);
    ASSERT_EQ(button.numberOfItems(), 4);
    EXPECT_EQ(button.indexOfSelectedItem(), 0);
    EXPECT_EQ(button.selectedTag(), 1);

    EXPECT_TRUE(button.selectItemWithTag(4));
    EXPECT_EQ(button.titleOfSelectedItem(), "Descending");
    EXPECT_FALSE(button.selectItemWithTag(9));
    EXPECT_EQ(button.selectedTag(), 4);

    // Inserting or removing before the selection keeps the same item selected.
    MenuItem* selected = button.selectedItem();
    // Descending is selected at index 3. Inserting at 0 shifts it to 4, and removing index 0
    // shifts it back, yet the same item pointer stays selected.
    button.insertItem("Kind", 0)->setTag(7);
    EXPECT_EQ(button.selectedItem(), selected);
    button.removeItem(0);
    EXPECT_EQ(button.selectedItem(), selected);
    // Removing the last, selected item selects the one before it.
    button.removeItem(3);
    EXPECT_EQ(button.selectedTag(), 3);

    // Index 1 is the item tagged 2. Looking it up by tag afterwards shows that title and state
    // edits land on the item, not on a copy.
    button.itemAt(1)->setState(MenuItem::OnState);
    button.itemAt(1)->setTitle("Grösse");
    EXPECT_EQ(button.itemWithTag(2)->title(), "Grösse");
    EXPECT_EQ(button.itemWithTag(2)->state(), MenuItem::OnState);

    button.removeAllItems();
    EXPECT_EQ(button.indexOfSelectedItem(), -1);
    EXPECT_TRUE(button.displayedTitle().isEmpty());
}

TEST(PopUpButton, AChoiceSelectsThenRunsTheActionAndSignalOnce) {
    PopUpButton button;
    addSortItems(button);
    // Disables Ascending so that the later `choose(2)` hits a disabled item.
    button.itemAt(2)->setEnabled(false);
    int actions = 0;
    int tagSeenByAction = -1;
    button.setAction([&](PopUpButton* sender) {
        ++actions;
        tagSeenByAction = sender->selectedTag();
    });
    QSignalSpy activated(&button, &PopUpButton::activated);

    // The action already sees tag 4, so the selection changes before the action runs. The signal
    // carries the index, 3, not the tag.
    button.choose(3);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(tagSeenByAction, 4);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().toInt(), 3);

    // A disabled item or no item at all is no choice.
    button.choose(2);
    button.choose(9);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(button.selectedTag(), 4);
}

TEST(PopUpButton, MenuShowsTicksAndAPullDownKeepsItsFirstItemAsTitle) {
    PopUpButton popUp;
    addSortItems(popUp);
    // Descending is ticked without being selected, so the menu's check marks follow each item's
    // state rather than the selection.
    popUp.itemAt(1)->setState(MenuItem::OnState);
    popUp.itemAt(3)->setState(MenuItem::OnState);
    popUp.selectItem(1);
    popUp.show();
    EXPECT_EQ(popUp.displayedTitle(), "Size");
    popUp.click();
    ASSERT_NE(popUp.openMenu(), nullptr);
    EXPECT_EQ(actionTexts(popUp.openMenu()),
              (std::vector<QString>{"Name", "Size*", "Ascending", "Descending*"}));
    // Triggering a menu entry is the user's choice.
    popUp.openMenu()->actions().at(2)->trigger();
    EXPECT_EQ(popUp.selectedTag(), 3);
    popUp.openMenu()->close();

    // In a pull-down the first item, Actions, is the title and is left out of the menu. Menu entry
    // 1 is therefore item 2, Reveal (tag 6), and the title still reads Actions after the choice.
    PopUpButton pullDown(true);
    pullDown.addItem("Actions");
    pullDown.addItem("Open", 5);
    pullDown.addItem("Reveal", 6);
    pullDown.show();
    pullDown.click();
    ASSERT_NE(pullDown.openMenu(), nullptr);
    EXPECT_EQ(actionTexts(pullDown.openMenu()), (std::vector<QString>{"Open", "Reveal"}));
    pullDown.openMenu()->actions().at(1)->trigger();
    EXPECT_EQ(pullDown.selectedTag(), 6);
    EXPECT_EQ(pullDown.displayedTitle(), "Actions");
}

TEST(PopUpButton, DrawsItsTitleInTheTintColour) {
    QWidget host;
    // A white background lets the red tint stand out from both the background and default text
    // colours in the pixel count below.
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::white);
    host.setPalette(palette);
    auto* button = new PopUpButton(&host);
    addSortItems(*button);
    QFont font = button->font();
    font.setPixelSize(14);
    button->setFont(font);
    button->setContentTintColor(QColor(200, 30, 30));
    button->setGeometry(0, 0, button->sizeHint().width(), 26);
    host.resize(button->width(), 26);
    host.show();

    const QImage image = screengrab::grab(host, "kit", "PopUpButton-Light-tinted");
    ASSERT_FALSE(image.isNull());
    int tinted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as tinted when it is strongly red and weakly green and blue. This
            // matches the 200/30/30 tint and its anti-aliased edges, but not white or grey.
            tinted += (c.red() > 150 && c.green() < 120 && c.blue() < 120) ? 1 : 0;
        }
    }
    EXPECT_GT(tinted, 20) << "title and arrows are drawn in the tint colour";
    // The size hint must fit the longest title, Descending, plus at least 16 pixels.
    EXPECT_GE(button->sizeHint().width(), QFontMetrics(font).horizontalAdvance("Descending") + 16);
}
