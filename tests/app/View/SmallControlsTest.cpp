/*
 * Tests small controls on the ControlsTest fixture, whose place, grab, setLook and look helpers
 * set widgets on its backdrop, capture named screenshots and switch between the light and dark
 * looks. The link field is checked for which URL schemes reach a recording URL opener, and for its
 * hover restyle. The search field is checked for its selection colours and for typing. Further
 * tests cover the separator's line colour, loop counts shared through one GIF image, and the
 * status popover: its placement, its single background and the area repainted when its content
 * changes.
 */
#include "ControlsFixture.h"

#include <QLabel>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QPaintEvent>
#include <QVBoxLayout>

#include "Util/GifOC/GifOC.h"
#include "View/LineView.h"
#include "View/PopoverBackgroundView.h"
#include "View/SearchTextField.h"
#include "View/StatusButtonPopover.h"
#include "View/StatusButtonPopoverView.h"
#include "View/URLTextField.h"
#include "kit/GifView.h"
#include "kit/UrlOpener.h"
#include "kit/ViewController.h"

#include <QFile>

TEST_F(ControlsTest, LinkFieldOpensOnlyWebAndMailLinks) {
    // The opener installed for this scope is a RecordingUrlOpener. `recorded` is its list of
    // opened URLs and is cleared before each case.
    kit::ScopedService<kit::UrlOpener> opener(std::make_shared<kit::RecordingUrlOpener>());
    auto& recorded = static_cast<kit::RecordingUrlOpener&>(*opener).opened;
    struct Case {
        QString url;
        bool opened;
    };
    // Only https, http and mailto links are expected to open. The file and javascript schemes, the
    // custom scheme and the bare path must give no call.
    for (const auto& c : std::vector<Case>{{"https://example.org/help", true},
                                           {"http://example.org", true},
                                           {"mailto:support@example.org", true},
                                           {"file:///etc/passwd", false},
                                           {"javascript:alert(1)", false},
                                           {"kelvra://run?vantorscan", false},
                                           {"/usr/bin/xterm", false}}) {
        SCOPED_TRACE(c.url.toStdString());
        recorded.clear();
        URLTextField link;
        link.url = QUrl(c.url);
        // QTest::mouseClick aims at the widget's centre by default, so the field needs a size for
        // the click to land on it.
        link.resize(120, 20);
        QTest::mouseClick(&link, Qt::LeftButton);
        EXPECT_EQ(recorded.size(), c.opened ? 1u : 0u);
    }
    recorded.clear();
    // A field with no url set must open nothing when clicked.
    URLTextField without;
    QTest::mouseClick(&without, Qt::LeftButton);
    EXPECT_TRUE(recorded.empty());
}

TEST_F(ControlsTest, LinkFieldRestylesUnderThePointer) {
    // Both looks are run because UIInfo returns the colours for the look that is current.
    for (const bool dark : {false, true}) {
        setLook(dark);
        URLTextField link;
        link.normalStyleStr = "SupportTipsNormal";
        link.hoverStyleStr = "SupportTipsHover";
        link.setStringValue("Support Center");
        place(link, QRect(10, 10, 140, 24));
        // mouseExited is called first so the field starts in its normal style, whatever it was
        // before.
        link.mouseExited();
        const QColor normal = UIInfo::defaults().nsColor("SupportTipsNormal");
        const QColor hover = UIInfo::defaults().nsColor("SupportTipsHover");
        EXPECT_EQ(link.attributedStringValue().attributesAt(0).foregroundColor, normal);
        grab("URLTextField-" + look(dark) + "-rest");
        link.mouseEntered();
        EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(link.attributedStringValue().attributesAt(0).foregroundColor, hover);
        // The restyle changes only the text attributes, not the text itself.
        EXPECT_EQ(link.stringValue(), "Support Center");
        grab("URLTextField-" + look(dark) + "-hovered");
    }
}

TEST_F(ControlsTest, SearchFieldSelectsInItsTextColourOnBlack) {
    struct Case {
        QColor text;
        QColor selected;
    };
    // Yellow text is selected in that same yellow. Black text is selected in white instead,
    // because the selection background is black in every case.
    for (const auto& c : std::vector<Case>{{QColor(250, 200, 0), QColor(250, 200, 0)}, {Qt::black, Qt::white}}) {
        SearchTextField field;
        field.setEditable(true);
        field.setTextColor(c.text);
        field.setStringValue("cache files");
        place(field, QRect(10, 10, 160, 24));
        // The offscreen platform activates no window: deliver the editor's focus directly.
        QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(field.findChild<QLineEdit*>(), &focus);
        EXPECT_EQ(field.selectionBackgroundColor(), QColor(Qt::black));
        EXPECT_EQ(field.selectedTextColor(), c.selected);
        field.findChild<QLineEdit*>()->selectAll();
        // The black-text case skips the screenshot: a black-pixel search would pass there whether
        // or not a selection is drawn.
        if (c.text == QColor(Qt::black)) continue;
        const QImage image = grab("SearchTextField-Light-selection");
        bool black = false;
        // Scans row 22, inside the field placed at y 10..33, from x 14 to 59 for any black pixel
        // of the selection background.
        for (int x = 14; x < 60; ++x) black = black || image.pixelColor(x, 22) == QColor(Qt::black);
        EXPECT_TRUE(black);
    }
}

TEST_F(ControlsTest, SearchFieldTakesTypingAsPlaced) {
    SearchTextField field;  // as the review screens place it: nothing set but colours and the placeholder
    field.setTextColor(Qt::black);
    field.setPlaceholderString("Search");
    place(field, QRect(10, 10, 160, 24));
    QStringList changes;
    // Each textDidChange is recorded so the last emitted text can be compared with what was typed.
    QObject::connect(&field, &kit::TextField::textDidChange, [&](const QString& text) { changes << text; });
    auto* editor = field.findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    const QImage before = grab("SearchTextField-Light-placeholder");
    QTest::keyClicks(editor, "cache");
    EXPECT_EQ(field.stringValue(), "cache");
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.back(), "cache");
    const QImage typed = grab("SearchTextField-Light-typed");
    // Counts pixels with lightness below 80 inside the field's rectangle (x 10..169, y 10..33).
    // The typed black text must add more dark pixels than the placeholder alone gave.
    int darkBefore = 0;
    int darkTyped = 0;
    for (int y = 10; y < 34; ++y) {
        for (int x = 10; x < 170; ++x) {
            darkBefore += before.pixelColor(x, y).lightness() < 80;
            darkTyped += typed.pixelColor(x, y).lightness() < 80;
        }
    }
    EXPECT_GT(darkTyped, darkBefore) << "the typed text is drawn in black";
}

TEST_F(ControlsTest, SeparatorTakesTheLineColourOfEachLook) {
    for (const bool dark : {false, true}) {
        setLook(dark);
        LineView line;
        place(line, QRect(10, 10, 100, 1));
        const QImage image = grab("LineView-" + look(dark) + "-line");
        // Samples the middle of the one-pixel line at (50, 10), allowing a difference of 1 per
        // channel.
        EXPECT_TRUE(screengrab::near(image.pixelColor(50, 10), UIInfo::defaults().nsColor("LineViewColor"), 1));
    }
}

TEST_F(ControlsTest, GifHolderSetsTheLoopsOfEveryViewShowingIt) {
    QFile file(QStringLiteral(KELVRA_SOURCE_DIR "/tests/fixtures/kit/three-frames-forever.gif"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    GifOC holder;
    // A holder without an image returns null. With an image but no data it leaves loopCount unset.
    // Only after the file is read does a change take effect.
    EXPECT_EQ(holder.changeLoopCount(1), nullptr);
    holder.image = std::make_shared<kit::GifImage>();
    holder.changeLoopCount(1);
    EXPECT_FALSE(holder.image->loopCount) << "no GIF data: nothing changes";
    holder.image->data = file.readAll();

    // With data, changeLoopCount returns the same shared image. Both views show it, so a count of
    // 1 stops each of them after one loop.
    EXPECT_EQ(holder.changeLoopCount(1), holder.image);
    kit::GifView first;
    kit::GifView second;
    for (kit::GifView* view : {&first, &second}) {
        ASSERT_TRUE(view->setGifImage(holder.image));
        view->start();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.isPlaying() && !second.isPlaying(); }, 5000));
    EXPECT_EQ(first.loopsCompleted(), 1);
    EXPECT_EQ(second.loopsCompleted(), 1);

    // A count of 0 on the shared image lets the first view play on past three loops. stop() ends
    // it so it is not left running.
    holder.changeLoopCount(0);
    first.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.loopsCompleted() >= 3; }, 5000));
    EXPECT_TRUE(first.isPlaying());
    first.stop();

    kit::GifView broken;
    // Bytes that are not a GIF are refused by setGifImage.
    EXPECT_FALSE(broken.setGifImage(std::make_shared<kit::GifImage>(kit::GifImage{"not a gif", std::nullopt})));
}

namespace {

// Content controller whose view is a 160x80 StatusButtonPopoverView holding one label. The label
// is kept so the test can change its text and check which area is repainted.
class MonitorController : public kit::ViewController {
public:
    void loadView() override {
        auto* root = kit::View::make<StatusButtonPopoverView>();
        root->resize(160, 80);
        label = new QLabel("12 %", root);
        label->setGeometry(20, 20, 60, 20);
        setView(root);
    }
    QLabel* label = nullptr;
};

// Event filter that adds up the region and the number of every paint event its target receives. It
// returns false, so painting goes ahead as usual.
class PaintRegions : public QObject {
public:
    QRegion region;
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent*>(event)->region();
            ++count;
        }
        return false;
    }
};

}  // namespace

TEST_F(ControlsTest, StatusPopoverShowsBelowItsViewOnOneBackground) {
    StatusButtonPopover popover;
    MonitorController monitor;
    popover.setContentViewController(&monitor);
    // With no relativeView set, display() shows nothing and leaves frameView null.
    popover.display();
    EXPECT_EQ(popover.frameView(), nullptr) << "no relative view: nothing shown";

    QWidget anchor(&backdrop_);
    place(anchor, QRect(100, 10, 30, 20));
    popover.relativeView = &anchor;
    for (const bool dark : {false, true}) {
        setLook(dark);
        popover.display();
        ASSERT_TRUE(popover.isShown());
        EXPECT_EQ(popover.shownEdge(), kit::RectEdge::MinY);
        // The frame's top lies at or below the anchor's bottom edge in global coordinates, which
        // matches the MinY edge.
        EXPECT_GE(popover.frameView()->geometry().top(), anchor.mapToGlobal(QPoint(0, anchor.height())).y());
        auto* root = static_cast<StatusButtonPopoverView*>(monitor.view());
        ASSERT_TRUE(root->backgroundView);
        EXPECT_EQ(popover.frameView()->findChildren<PopoverBackgroundView*>().size(), 1);
        // Exactly one background view exists in the frame, and it covers the whole frame.
        EXPECT_EQ(root->backgroundView->geometry(), popover.frameView()->rect());
        const QImage image =
            screengrab::grab(*popover.frameView(), "app_tests/controls", "StatusButtonPopover-" + look(dark) + "-shown");
        // (150, 70) lies in the 160x80 content, well away from the label at (20, 20, 60, 20), so
        // it must show the window background colour.
        EXPECT_TRUE(screengrab::near(image.pixelColor(150, 70), UIInfo::defaults().nsColor("MainWindowBackgroundColor"), 1));
        popover.close();
    }

    // A refreshed figure repaints only its label.
    popover.display();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.frameView()));
    // Waits after exposure so the first paint events are over before the filters are installed.
    QTest::qWait(30);
    PaintRegions frame;
    popover.frameView()->installEventFilter(&frame);
    PaintRegions background;
    static_cast<StatusButtonPopoverView*>(monitor.view())->backgroundView->installEventFilter(&background);
    monitor.label->setText("47 %");
    QTest::qWait(50);
    EXPECT_GT(frame.count + background.count, 0);
    // Subtracting the label's rectangle must leave nothing: any area painted in the frame or the
    // background lies within the label.
    EXPECT_TRUE((frame.region - monitor.label->geometry()).isEmpty());
    EXPECT_TRUE((background.region - monitor.label->geometry()).isEmpty());
    popover.close();

    // Shown in another window: the earlier background stays where it is, no second one is made.
    auto* earlier = static_cast<StatusButtonPopoverView*>(monitor.view())->backgroundView.data();
    QWidget other;
    other.resize(200, 100);
    QVBoxLayout layout(&other);
    layout.addWidget(monitor.view());
    other.show();
    EXPECT_EQ(static_cast<StatusButtonPopoverView*>(monitor.view())->backgroundView, earlier);
    EXPECT_TRUE(other.findChildren<PopoverBackgroundView*>().isEmpty());
}
