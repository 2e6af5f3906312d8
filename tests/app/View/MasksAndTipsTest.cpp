/*
 * Checks the mask and tip views inside ScreenFixture, whose pump() lets shows and clicks take
 * effect. One test checks that a MaskView swallows presses after calling its delegate and then its
 * action, once each. Another checks that UntouchableMaskWindow is an invisible frameless tool
 * window that blocks its parent only between beginSheet and endSheet. A third checks that
 * TipsViewController shows its info as plain text on the card colour in both looks.
 */
#include "Controller/OtherControllers/TipsViewController.h"
#include "View/MaskView.h"
#include "View/UntouchableMaskWindow.h"
#include "tests/app/ScreenFixture.h"

#include <QPushButton>
#include <QTest>

namespace {

// A card that counts the presses that reach it.
class Card : public QWidget {
public:
    // The count lets a test prove that no press passed through a covering view.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

class RecordingDelegate : public MaskViewDelegate {
public:
    explicit RecordingDelegate(std::vector<std::string>& log) : log_(log) {}
    void maskViewClicked() override { log_.push_back("delegate"); }

private:
    std::vector<std::string>& log_;
};

}  // namespace

class MasksAndTipsTest : public ScreenFixture {};

TEST_F(MasksAndTipsTest, MaskClickRunsDelegateThenActionOnceAndGoesNoFurther) {
    Card card;
    card.resize(200, 120);
    card.setAutoFillBackground(true);
    QPalette palette = card.palette();
    palette.setColor(QPalette::Window, Qt::white);
    card.setPalette(palette);
    // The mask covers the whole card as its child, so every click on the card lands on the mask
    // first.
    auto* mask = new MaskView(card.rect(), &card);
    std::vector<std::string> log;
    mask->delegate = std::make_shared<RecordingDelegate>(log);
    mask->clickedAction = [&] { log.push_back("action"); };
    card.show();
    pump();

    // The log pins the order: the delegate runs before the action, each exactly once.
    QTest::mouseClick(card.windowHandle(), Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_EQ(log, (std::vector<std::string>{"delegate", "action"}));
    EXPECT_EQ(card.presses, 0);

    // Without delegate and action the press is still swallowed.
    mask->delegate.reset();
    mask->clickedAction = nullptr;
    QTest::mouseClick(card.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(card.presses, 0);

    const QImage image = screengrab::grab(card, "app_tests/windows", "MaskView-Light-over-white-card");
    // Over the white card, the centre must read near (204, 204, 204) within screengrab::near's
    // default tolerance.
    EXPECT_TRUE(screengrab::near(image.pixelColor(100, 60), QColor(204, 204, 204)));
}

TEST_F(MasksAndTipsTest, UntouchableMaskIsAnInvisibleFloatingSheet) {
    QWidget covered;
    covered.setGeometry(40, 50, 300, 200);
    auto* button = new QPushButton("press", &covered);
    button->setGeometry(10, 10, 100, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    covered.show();
    pump();

    // Although a titled top-level window is requested, the mask must come out as a frameless,
    // fully transparent Tool window parented to the covered widget.
    UntouchableMaskWindow mask(QRect(0, 0, 300, 200), &covered, Qt::Window | Qt::WindowTitleHint);
    EXPECT_TRUE(mask.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(mask.windowType(), Qt::Tool);
    EXPECT_EQ(mask.parentWidget(), &covered);
    EXPECT_EQ(mask.windowOpacity(), 0.0);
    EXPECT_TRUE(mask.testAttribute(Qt::WA_TranslucentBackground));

    // setContentView must add exactly one child widget, and resetContentView must remove all of
    // them.
    mask.setContentView();
    EXPECT_EQ(mask.findChildren<QWidget*>().size(), 1);
    mask.resetContentView();
    EXPECT_TRUE(mask.findChildren<QWidget*>().isEmpty());

    // During the sheet the mask takes the covered window's geometry and is window-modal. The click
    // at (20, 20) falls on the button, which spans (10, 10) to (110, 40), so it shows that input
    // is blocked.
    mask.beginSheet(button);
    pump();
    EXPECT_EQ(mask.geometry(), covered.geometry());
    EXPECT_EQ(mask.windowModality(), Qt::WindowModal);
    QTest::mouseClick(covered.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 0) << "the covered window takes no input under the mask";

    mask.endSheet();
    pump();
    QTest::mouseClick(covered.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
}

TEST_F(MasksAndTipsTest, TipsShowInfoAsPlainTextOnEveryAppearanceOnTheCardColour) {
    for (bool dark : {false, true}) {
        const QString look = dark ? "Dark" : "Light";
        SCOPED_TRACE(look.toStdString());
        UIInfo::defaults().setMode(look);
        TipsViewController tips;
        tips.info = QStringLiteral("<b>x</b> & more");
        QWidget* card = tips.view();
        ASSERT_NE(tips.descriptionTextView, nullptr);
        ASSERT_NE(tips.descriptionLabel, nullptr);
        EXPECT_GE(card->width(), 200);

        // The second round shows that showing the card again refills the text view after hiding
        // cleared it.
        for (int round = 0; round < 2; ++round) {
            card->show();
            pump();
            EXPECT_EQ(tips.descriptionTextView->toPlainText(), "<b>x</b> & more");
            if (round == 0) {
                const QImage image =
                    screengrab::grab(*card, "app_tests/windows", "TipsViewController-" + look + "-shown");
                // Pixel (3, 3) near the corner, away from the text, must match
                // CardBackgroundColor.
                EXPECT_TRUE(screengrab::near(image.pixelColor(3, 3),
                                             UIInfo::defaults().nsColor("CardBackgroundColor")));
            }
            card->hide();
            EXPECT_TRUE(tips.descriptionTextView->toPlainText().isEmpty());
        }
        // Hiding clears only the text view; the info string itself stays as it was set.
        EXPECT_EQ(tips.info, "<b>x</b> & more");
    }
}
