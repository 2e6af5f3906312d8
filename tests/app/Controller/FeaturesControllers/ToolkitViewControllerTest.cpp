/*
 * Tests of the toolkit page as it sits in the fixture's window. They cover the cards' names,
 * icons, texts and colours, including retranslation after a language change, and the hover fade
 * and label restyling. Opening a tool is checked for where it lands in the mask host, how it
 * follows the window, how it dims the page, and whether it closes once. Other tests close a tool
 * while it is still growing, switch between tools, close from the extensions home or by a call by
 * name, click a page that has no window, and take screenshots in both looks. Where a tool opens,
 * the usage rows on the loopback server are compared in order.
 */
#include "ToolkitFixture.h"
#include "LookForTests.h"

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionHomeViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Extension/ExtensionViewController.h"
#include "Util/LocalizationInfo.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/UIInfo.h"
#include "kit/Button.h"

#include <QEnterEvent>

namespace {

class ToolkitPageTest : public ToolkitFixture {
protected:
    // The enter event carries local point (5, 5) and that point's global position for both
    // remaining positions; a leave is a bare Leave event.
    static void hover(QWidget* widget, bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(widget, &leave);
        }
    }
    static QColor textColour(const kit::TextField* field) {
        const auto& runs = field->attributedStringValue().runs();
        // Only the first run's colour is read; no runs, or a run with no foreground colour, yields
        // an invalid QColor.
        return runs.empty() ? QColor() : runs.front().attributes.foregroundColor.value_or(QColor());
    }
};

}  // namespace

TEST_F(ToolkitPageTest, CardsCarryTheirNamesTextsAndIcons) {
    ToolkitViewController* page = showPage();
    struct Card {
        ToolKitPanel* panel;
        kit::ImageView* image;
        const char* name;
        const char* title;
    };
    // Each card pairs a panel and its icon view with the panel's expected name and the English
    // title, which is looked up through LocalizationInfo.
    for (const Card& card : {Card{page->shredderPanel, page->shredderImage, "shredder", "Shredder"},
                             Card{page->extensionPanel, page->extensionImage, "extensions", "Extensions"},
                             Card{page->similarPhotoPanel, page->similarPhotoImage, "similarPhoto",
                                  "Similar Image Finder"}}) {
        SCOPED_TRACE(card.name);
        ASSERT_NE(card.panel, nullptr);
        EXPECT_EQ(card.panel->name, QLatin1String(card.name));
        // The icon is loaded from the bundle Resources folder that SetUp set as the search
        // directory.
        EXPECT_FALSE(card.image->image().isNull()) << "its icon is in the bundle";
        EXPECT_EQ(card.panel->titleLabel->stringValue(), LocalizationInfo::valueOf(QLatin1String(card.title)));
        // At rest, each card title is drawn in the secondary text colour.
        EXPECT_TRUE(screengrab::near(textColour(card.panel->titleLabel),
                                     UIInfo::defaults().nsColor(QStringLiteral("SecondaryTextColor"))));
    }
    EXPECT_EQ(page->toolKitTitle->stringValue(), LocalizationInfo::valueOf(QStringLiteral("ToolKit")));
    EXPECT_EQ(page->shredderDescription->stringValue(),
              LocalizationInfo::valueOf(QStringLiteral("Erase unwanted files and folders with secure removal")));

    // A language change retranslates the page at once.
    SwitchLanguageUtil::changeLanguage("de");
    pump();
    // The German strings are compared as literals, not through LocalizationInfo.
    EXPECT_EQ(page->toolKitTitle->stringValue(), QStringLiteral("Werkzeuge"));
    EXPECT_EQ(page->shredderTitle->stringValue(), QStringLiteral("Schredder"));
    // English is restored so that tests run later see English strings.
    SwitchLanguageUtil::changeLanguage("en");
    pump();
}

TEST_F(ToolkitPageTest, HoverFadesTheCardAndRestylesItsLabelsUntilThePageIsLeft) {
    ToolkitViewController* page = showPage();
    ToolKitPanel* card = page->shredderPanel;
    const QColor rest = UIInfo::defaults().nsColor(QStringLiteral("CardBackgroundColor"));
    const QColor hoverColour = UIInfo::defaults().nsColor(QStringLiteral("MainTextHoverColor"));
    const QColor white = UIInfo::defaults().nsColor(QStringLiteral("WhiteColor"));
    const QPoint plain(30, 20);  // inside the rounded corner, clear of icon and labels

    QImage image;
    grabPage(*card, QStringLiteral("ToolkitCard-Light-rest"), &image);
    EXPECT_TRUE(screengrab::near(image.pixelColor(plain), rest, 2));

    hover(card, true);
    // The test waits until the background colour animation has ended, so the grab shows the final
    // colour and not one in between.
    ASSERT_TRUE(pumpUntil([&] { return !card->layer()->isAnimationRunning(QStringLiteral("layerBackgroundColorAnimation")); }));
    grabPage(*card, QStringLiteral("ToolkitCard-Light-hover"), &image);
    EXPECT_TRUE(screengrab::near(image.pixelColor(plain), hoverColour, 2));
    // While hovered, the title and the description turn white and the title text stays the same.
    EXPECT_TRUE(screengrab::near(textColour(card->titleLabel), white));
    EXPECT_TRUE(screengrab::near(textColour(card->descriptionLabel), white));
    EXPECT_EQ(card->titleLabel->stringValue(), LocalizationInfo::valueOf(QStringLiteral("Shredder")));

    hover(card, false);
    ASSERT_TRUE(pumpUntil([&] { return !card->layer()->isAnimationRunning(QStringLiteral("layerBackgroundColorAnimation")); }));
    grabPage(*card, QStringLiteral("ToolkitCard-Light-left"), &image);
    EXPECT_TRUE(screengrab::near(image.pixelColor(plain), rest, 2));
    EXPECT_TRUE(screengrab::near(textColour(card->titleLabel),
                                 UIInfo::defaults().nsColor(QStringLiteral("SecondaryTextColor"))));

    // Once the page has been left, a card restyles only its background.
    page->view()->hide();
    pump();
    // Hiding the page clears the card's titleLabel, so from then on the title is reached through
    // the page's shredderTitle.
    EXPECT_EQ(card->titleLabel, nullptr);
    page->view()->show();
    pump();
    kit::TextField* title = page->shredderTitle;
    hover(card, true);
    ASSERT_TRUE(pumpUntil([&] { return !card->layer()->isAnimationRunning(QStringLiteral("layerBackgroundColorAnimation")); }));
    // After the page was left, the title keeps the secondary colour even though the background
    // still fades to the hover colour.
    EXPECT_TRUE(screengrab::near(textColour(title), UIInfo::defaults().nsColor(QStringLiteral("SecondaryTextColor"))));
    grabPage(*card, QStringLiteral("ToolkitCard-Light-hoverAfterLeaving"), &image);
    EXPECT_TRUE(screengrab::near(image.pixelColor(plain), hoverColour, 2));
}

TEST_F(ToolkitPageTest, ACardOpensItsToolOverTheWholeWindowAndOneCloseTakesItDown) {
    ToolkitViewController* page = showPage();
    QImage before;
    grabPage(*window_, QStringLiteral("ToolkitViewController-Light-page"), &before);
    // The page must not be blank, because its pixels serve below as the reference for the dimmed
    // overlay.
    EXPECT_FALSE(screengrab::isOneFlatColour(before));

    ASSERT_TRUE(open(page->shredderPanel));
    MaskViewController* host = page->maskViewController();
    // The shredder card puts the page's shredder controller inside the host.
    EXPECT_EQ(host->insideViewController, page->shredderViewController());
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->geometry(), window_->rect()) << "over the whole window";
    // The animated panel sits 175 in and 75 down and is 195 narrower and 105 shorter than the
    // window: 785 × 535 at 980 × 640, and 905 × 595 after the resize to 1100 × 700.
    EXPECT_EQ(host->animateView->geometry(), QRect(175, 75, 980 - 195, 640 - 105));
    EXPECT_EQ(host->insideViewController->view()->parentWidget(), host->animateView.data());
    // Opening sends exactly one row, Shredder:Open.
    EXPECT_EQ(waitForEvents(1), std::vector<std::string>{"Shredder:Open"});

    // The overlay follows the window.
    window_->resize(1100, 700);
    pump();
    EXPECT_EQ(overlay()->geometry(), QRect(0, 0, 1100, 700));
    EXPECT_EQ(host->animateView->geometry(), QRect(175, 75, 1100 - 195, 700 - 105));
    // The window goes back to its first size so that the overlay grab lines up pixel for pixel
    // with the page grab taken earlier.
    window_->resize(980, 640);
    pump();

    QImage shown;
    grabPage(*window_, QStringLiteral("ToolkitViewController-Light-overlay"), &shown);
    const QPoint onMask(100, 320);  // left of the panel
    const QColor under = before.pixelColor(onMask);
    const QColor dimmed = shown.pixelColor(onMask);
    // The mask scales each channel of the page under it to 80%, within 2: a channel of 200 should
    // read about 160.
    EXPECT_NEAR(dimmed.red(), under.red() * 0.8, 2);
    EXPECT_NEAR(dimmed.green(), under.green() * 0.8, 2);
    EXPECT_NEAR(dimmed.blue(), under.blue() * 0.8, 2);
    // Point (400, 600) lies inside the panel, which spans x 175 to 960 and y 75 to 610.
    EXPECT_GE(qGray(shown.pixel(400, 600)), 240) << "the panel is light inside";

    // Two clicks on the mask: one close.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(onMask), QPointF(onMask), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The same press is sent twice, and the rows must still show a single Close.
    QApplication::sendEvent(host->maskView(), &press);
    QApplication::sendEvent(host->maskView(), &press);
    ASSERT_TRUE(closedAndGone());
    EXPECT_EQ(waitForEvents(2), (std::vector<std::string>{"Shredder:Open", "Shredder:Close"}));
    // Closing detaches the tool from both the host controller and the animated panel, and it
    // removes the mask view.
    EXPECT_EQ(host->insideViewController->parentViewController(), nullptr);
    EXPECT_EQ(host->insideViewController->view()->parentWidget(), nullptr);
    EXPECT_TRUE(host->view()->findChildren<MaskView*>().empty());
}

TEST_F(ToolkitPageTest, ACloseDuringTheGrowRunsOnceTheToolIsIn) {
    ToolkitViewController* page = showPage();
    MaskViewController* host = page->maskViewController();
    // A 150 ms animation is long enough for the hide requests below to arrive while the tool is
    // still growing in.
    AnimateView::animationDurationMs = 150;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(page->similarPhotoPanel, &press);
    // One pump starts the open and creates the mask view, but it does not wait for the grow to
    // finish.
    pump();
    ASSERT_NE(host->maskView(), nullptr);
    // Two hide requests arrive during the grow; the rows show that they produce only one close.
    host->hideMask();
    host->hideMask();
    EXPECT_EQ(host->insideViewController->parentViewController(), nullptr) << "not in yet";
    ASSERT_TRUE(closedAndGone());
    // The close row's name is built with toolWord, while the open row is expected as the literal
    // SimilarImageFinder:Open.
    const std::string close = MaskViewController::toolWord(page->similarImageViewController()).toStdString() + ":Close";
    EXPECT_EQ(waitForEvents(2), (std::vector<std::string>{"SimilarImageFinder:Open", close}));
}

TEST_F(ToolkitPageTest, TwoToolsInTurnLeaveOneMaskAndOnePanelHoldingTheSecond) {
    ToolkitViewController* page = showPage();
    ASSERT_TRUE(open(page->extensionPanel));
    MaskViewController* host = page->maskViewController();
    // The first tool is kept so the test can later check that it was detached and that it is
    // reused.
    kit::ViewController* extension = host->insideViewController;
    EXPECT_EQ(extension, page->extensionViewController());
    host->hideMask();
    ASSERT_TRUE(closedAndGone());

    ASSERT_TRUE(open(page->shredderPanel));
    // After the second open there is still one mask and one animated panel; the first tool left no
    // duplicates behind.
    EXPECT_EQ(host->view()->findChildren<MaskView*>().size(), 1u);
    EXPECT_EQ(host->view()->findChildren<AnimateView*>().size(), 1u);
    EXPECT_EQ(host->insideViewController, page->shredderViewController());
    EXPECT_EQ(extension->parentViewController(), nullptr);
    // The host holds only the current tool as a child controller.
    EXPECT_EQ(host->childViewControllers().size(), 1u);
    host->hideMask();
    ASSERT_TRUE(closedAndGone());
    const std::string extensionClose = MaskViewController::toolWord(extension).toStdString() + ":Close";
    EXPECT_EQ(waitForEvents(4),
              (std::vector<std::string>{"Extension:Open", extensionClose, "Shredder:Open", "Shredder:Close"}));

    // The same host and containers are reused.
    ASSERT_TRUE(open(page->extensionPanel));
    // Reopening the extensions card brings back the very same controller object.
    EXPECT_EQ(host->insideViewController, extension);
    host->hideMask();
    ASSERT_TRUE(closedAndGone());
}

TEST_F(ToolkitPageTest, TheExtensionsHomeBackAndACallByNameCloseTheTool) {
    ExtensionViewController::registerScene();
    ToolkitViewController* page = showPage();
    MaskViewController* host = page->maskViewController();
    ASSERT_TRUE(open(page->extensionPanel));
    auto* container = qobject_cast<ExtensionViewController*>(host->insideViewController);
    ASSERT_NE(container, nullptr);
    // The container builds its tab controller later, so the test pumps until it exists; the home
    // screen is that controller's first child.
    ASSERT_TRUE(pumpUntil([&] { return container->tabViewController != nullptr; }));
    auto* home = qobject_cast<ExtensionHomeViewController*>(container->tabViewController->childViewControllers()[0]);
    ASSERT_NE(home, nullptr);
    // hostOf reaches the mask host from the home screen nested inside the container.
    EXPECT_EQ(MaskViewController::hostOf(home), host);
    // The home screen's back button closes the whole tool.
    home->backButton->click();
    ASSERT_TRUE(closedAndGone());

    // A tool that knows the host only as a view controller closes it by name.
    ASSERT_TRUE(open(page->extensionPanel));
    // hideMask is invoked by name through a plain kit::ViewController pointer; invokeMethod
    // returns true only if it finds such an invokable method.
    EXPECT_TRUE(QMetaObject::invokeMethod(static_cast<kit::ViewController*>(host), "hideMask"));
    ASSERT_TRUE(closedAndGone());
    EXPECT_EQ(waitForEvents(4), (std::vector<std::string>{"Extension:Open", "Extension:Close", "Extension:Open",
                                                          "Extension:Close"}));
    // After the close, hostOf finds no host above the home screen.
    EXPECT_EQ(MaskViewController::hostOf(home), nullptr) << "out of the host again";
}

TEST_F(ToolkitPageTest, APageWithoutAWindowOpensNothing) {
    // This page has no parent widget, so there is no window for an overlay to cover.
    ToolkitViewController page;
    page.view();
    const auto before = AppDelegate::sessionService->actionsTimes();
    // A click handled with no window records no action and leaves the host empty.
    page.panelClickedAction(page.shredderPanel);
    EXPECT_EQ(AppDelegate::sessionService->actionsTimes(), before);
    EXPECT_EQ(page.maskViewController()->insideViewController, nullptr);
    EXPECT_EQ(MaskViewController::toolWord(nullptr), QString());
}

TEST_F(ToolkitPageTest, ScreenshotsInBothLooks) {
    ToolkitViewController* page = showPage();
    QImage light;
    grabPage(*window_, QStringLiteral("ToolkitViewController-Light"), &light);
    // The stored theme and the look both switch to dark, and then updateView repaints the page in
    // the new look.
    storeTheme(1);
    useLook(true);
    page->updateView();
    pump();
    QImage dark;
    grabPage(*window_, QStringLiteral("ToolkitViewController-Dark"), &dark);
    EXPECT_LT(screengrab::meanLightness(dark), screengrab::meanLightness(light));
    // In the dark look, point (400, 20) shows the main window background colour.
    EXPECT_TRUE(screengrab::near(dark.pixelColor(400, 20),
                                 UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")), 2));
    // The stored theme goes back to 0 so that tests run later start from it.
    storeTheme(0);
}
