/*
 * Exercises ThumbnailLoader: a request reads a picture file and fits it into a box, keeping its
 * shape and turning it upright by its EXIF orientation. The result arrives through a callback that
 * runs only while the GUI event loop is pumped, and results are kept in a cache bounded in bytes.
 * The helpers write generated pictures into a temporary directory, and pumpUntil drives the event
 * loop until a condition holds or a deadline passes. The static decodeHook lets tests count
 * decodes or record the threads that decode; TearDown clears it. The last two tests go through
 * PhotoCollectionView and kit::ImageView to check that a reused view shows only its latest picture
 * and keeps a placeholder for files that fail.
 */
#include "Util/ThumbnailLoader.h"

#include "TempDir.h"
#include "View/PhotoCollectionView.h"
#include "ScreenGrab.h"
#include "kit/ImageView.h"
#include "kit/MainQueuePump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Processes events in slices of at most 10 ms and stops as soon as done() holds. After the
// deadline it checks once more, so a condition met during the last slice still counts as success.
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return done();
}

// Colours every pixel from colour(x, y) and saves at quality 95. A failed save is only a non-fatal
// expectation, so the name is returned either way.
QString savePicture(const fs::path& path, QSize size, const std::function<QColor(int, int)>& colour,
                    const char* format = "JPG") {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) image.setPixelColor(x, y, colour(x, y));
    }
    const QString name = QString::fromStdString(path.string());
    EXPECT_TRUE(image.save(name, format, 95));
    return name;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // Failure to open is not checked here: a missing file gives an empty array.
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // An ASSERT inside a void helper returns only from the helper; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// An EXIF block that says "turn a quarter clockwise to show" (orientation 6), after the start marker.
QByteArray withQuarterTurn(const QByteArray& jpeg) {
    const QByteArray exif = QByteArray::fromHex(
        "FFE10022"                  // APP1, 34 bytes
        "457869660000"              // "Exif\0\0"
        "4D4D002A00000008"          // big-endian TIFF, first directory at 8
        "0001"                      // one entry
        "011200030000000100060000"  // orientation, short, 1, 6
        "00000000");                // no next directory
    // The block is spliced right after the first two bytes, and the rest of the file follows
    // unchanged.
    return jpeg.left(2) + exif + jpeg.mid(2);
}

// Sends one request and pumps until its callback has run. The result is null if the loader
// delivered a null image or the callback never came within the wait.
QImage decoded(ThumbnailLoader& loader, const QString& path, QSize box) {
    QImage result;
    bool done = false;
    // The callback captures locals by reference, which relies on this function waiting for it
    // before it returns.
    loader.request(path, box, [&](const QImage& image) {
        result = image;
        done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return result;
}

class ThumbnailLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { kit::MainQueuePump::install(); }
    // Resetting the hook keeps a lambda that captures a finished test's locals from being called
    // later.
    void TearDown() override { ThumbnailLoader::decodeHook() = nullptr; }
    testsupport::TempDir temp_;
};

}  // namespace

TEST_F(ThumbnailLoaderTest, DecodesOffTheGuiThreadFittedUprightAndBadFilesGiveNothing) {
    std::mutex mutex;
    std::set<std::thread::id> decoders;
    // The hook runs on whichever thread decodes, so the set is guarded by the mutex.
    ThumbnailLoader::decodeHook() = [&] {
        std::lock_guard lock(mutex);
        decoders.insert(std::this_thread::get_id());
    };
    ThumbnailLoader loader;
    const QString wide = savePicture(temp_.path() / "wide.jpg", {600, 300}, [](int, int) { return QColor(255, 0, 0); });
    const QImage fitted = decoded(loader, wide, {150, 150});
    // 600 × 300 fitted into 150 × 150 scales by 0.25, giving 150 × 75.
    EXPECT_EQ(fitted.size(), QSize(150, 75)) << "fitted into the box, shape kept";

    // Stored 60 × 40, red left and blue right, shown a quarter turn clockwise: 40 × 60, red on top.
    const QString turned = savePicture(temp_.path() / "turned.jpg", {60, 40},
                                       [](int x, int) { return x < 30 ? QColor(255, 0, 0) : QColor(0, 0, 255); });
    writeAll(turned, withQuarterTurn(readAll(turned)));
    const QImage upright = decoded(loader, turned, {150, 150});
    // The orientation swaps width and height, and 40 × 60 already fits the 150 box, so no scaling
    // follows.
    ASSERT_EQ(upright.size(), QSize(40, 60));
    // After the clockwise turn the stored left half is on top: (20, 5) is red, (20, 55) is blue.
    EXPECT_GT(upright.pixelColor(20, 5).red(), 200);
    EXPECT_GT(upright.pixelColor(20, 55).blue(), 200);

    const QString text = QString::fromStdString((temp_.path() / "notes.jpg").string());
    writeAll(text, "only words, no picture");
    const QString cut = QString::fromStdString((temp_.path() / "cut.jpg").string());
    // The first 400 bytes of a valid JPEG make a truncated file.
    writeAll(cut, readAll(wide).left(400));
    // A header claiming 60,000 × 60,000 pixels, with nothing after it.
    const QString huge = QString::fromStdString((temp_.path() / "huge.jpg").string());
    writeAll(huge, QByteArray::fromHex("FFD8FFC0000B08EA60EA6001011100FFD9"));
    // Plain text, a truncated file, an oversized header and a missing file must each give a null
    // image, and the callback must still run.
    for (const QString& bad : {text, cut, huge, QString::fromStdString((temp_.path() / "gone.jpg").string())}) {
        EXPECT_TRUE(decoded(loader, bad, {150, 150}).isNull()) << bad.toStdString();
    }
    std::lock_guard lock(mutex);
    EXPECT_FALSE(decoders.empty());
    // The GUI thread's id would appear in the set if any decode ran there.
    EXPECT_FALSE(decoders.count(std::this_thread::get_id())) << "nothing decodes on the GUI thread";
}

TEST_F(ThumbnailLoaderTest, CacheStaysWithinItsBoundAndACancelledRequestNeverDecodes) {
    // Room for about two 150 × 112 pictures.
    ThumbnailLoader loader(2 * 150 * 112 * 4 + 100);
    std::vector<QString> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back(savePicture(temp_.path() / ("p" + std::to_string(i) + ".jpg"), {400, 300},
                                    [i](int, int) { return QColor(i * 40, 0, 0); }));
    }
    for (const QString& path : paths) {
        EXPECT_FALSE(decoded(loader, path, {150, 150}).isNull());
        // With five pictures against room for two, earlier entries must be evicted to keep within
        // the limit.
        EXPECT_LE(loader.cacheBytes(), loader.cacheLimit());
    }
    // Eviction never empties the cache completely.
    EXPECT_GT(loader.cacheBytes(), 0);

    // Requests start from the GUI thread's event loop: one cancelled in the same turn never decodes,
    // while the one beside it does.
    std::atomic<int> decodes{0};
    ThumbnailLoader::decodeHook() = [&] { ++decodes; };
    // Both pictures were cached above; clearing makes each request really decode, so the counter
    // sees only true decodes.
    loader.clearCache();
    bool called = false;
    bool otherDone = false;
    auto ticket = loader.request(paths[0], {150, 150}, [&](const QImage&) { called = true; });
    loader.request(paths[1], {150, 150}, [&](const QImage&) { otherDone = true; });
    // The ticket is cancelled before any events are processed, so its request has not started yet.
    ticket->cancel();
    ASSERT_TRUE(pumpUntil([&] { return otherDone; }));
    // Pumping 200 ms more lets a late callback or decode from the cancelled request show up.
    pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(called);
    EXPECT_EQ(decodes.load(), 1);
}

TEST_F(ThumbnailLoaderTest, AReusedItemNeverShowsTheEarlierPicture) {
    const QString red = savePicture(temp_.path() / "red.jpg", {300, 200}, [](int, int) { return QColor(255, 0, 0); });
    const QString blue = savePicture(temp_.path() / "blue.jpg", {300, 200}, [](int, int) { return QColor(0, 0, 255); });
    PhotoCollectionView item;
    item.view()->show();
    item.showPicture(red);
    // Both requests are in flight at once; whichever finishes last, only the blue picture may
    // remain.
    item.showPicture(blue);  // handed another record before the first arrived
    ASSERT_TRUE(pumpUntil([&] { return item.hasPicture(); }));
    // The extra wait lets the red result arrive, if it would, before the centre is checked.
    pumpUntil([] { return false; }, 200);
    const QImage shown = item.pictureView->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(centre.blue(), 200);
    EXPECT_LT(centre.red(), 60);

    // A new record clears the previous pixmap immediately, before the new decode has an answer.
    item.showPicture(QString::fromStdString((temp_.path() / "missing.jpg").string()));
    EXPECT_TRUE(item.pictureView->pixmap().isNull()) << "the earlier picture goes at once";
    // The failed decode is followed by a placeholder pixmap. hasPicture tells it apart from a real
    // picture.
    ASSERT_TRUE(pumpUntil([&] { return !item.pictureView->pixmap().isNull(); }));
    EXPECT_FALSE(item.hasPicture()) << "a failed file shows the placeholder";
}

TEST_F(ThumbnailLoaderTest, AnImageViewShowsThePlaceholderUntilItsPictureCameOffTheGuiThread) {
    std::mutex mutex;
    std::set<std::thread::id> decoders;
    ThumbnailLoader::decodeHook() = [&] {
        std::lock_guard lock(mutex);
        decoders.insert(std::this_thread::get_id());
    };
    const QString red = savePicture(temp_.path() / "icon-red.jpg", {320, 240}, [](int, int) { return QColor(255, 0, 0); });
    const QString blue = savePicture(temp_.path() / "icon-blue.jpg", {240, 320}, [](int, int) { return QColor(0, 0, 255); });
    const QString missing = QString::fromStdString((temp_.path() / "icon-gone.jpg").string());
    kit::ImageView view;
    view.resize(28, 28);
    view.show();
    // A loaded picture is named by its path, and a placeholder by a name starting with
    // "placeholder:".
    const auto showsPicture = [&](const QString& path) { return view.image().name() == path; };
    const auto centre = [&] {
        const QImage drawn = view.grab().toImage();
        return drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    };

    ThumbnailLoader::showIn(&view, red);
    EXPECT_TRUE(view.referencedPath().isEmpty()) << "nothing left to decode at paint";
    EXPECT_TRUE(view.image().name().startsWith(QStringLiteral("placeholder:"))) << "the placeholder until it is ready";
    ASSERT_TRUE(pumpUntil([&] { return showsPicture(red); }));
    // 320 × 240 fitted into the 28 × 28 view scales by 28/320, giving 28 × 21.
    EXPECT_EQ(view.imageRect().size(), QSize(28, 21)) << "fitted, shape kept";
    EXPECT_GT(centre().red(), 200);

    // A row handed another record before its first picture came shows only the later one.
    ThumbnailLoader::showIn(&view, missing);
    ThumbnailLoader::showIn(&view, blue);
    ASSERT_TRUE(pumpUntil([&] { return showsPicture(blue); }));
    // Waiting longer gives the missing file's result time to arrive and possibly overwrite the
    // view.
    pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(showsPicture(blue));
    EXPECT_GT(centre().blue(), 200);

    // A file that is no picture keeps the drawn placeholder.
    ThumbnailLoader::showIn(&view, missing);
    pumpUntil([] { return false; }, 300);
    EXPECT_TRUE(view.image().name().startsWith(QStringLiteral("placeholder:")));
    // A flat single-colour grab would mean nothing was drawn, so the placeholder must have visible
    // content.
    EXPECT_FALSE(screengrab::isOneFlatColour(view.grab().toImage())) << "the placeholder is drawn";

    // Hidden before its picture came, the request may be dropped: shown again, the view asks again.
    ThumbnailLoader::shared().clearCache();
    ThumbnailLoader::showIn(&view, red);
    view.hide();
    pumpUntil([] { return false; }, 300);
    // While hidden the view never receives the picture, even after the decode would have finished.
    EXPECT_FALSE(showsPicture(red)) << "a hidden view's request is dropped";
    view.show();
    ASSERT_TRUE(pumpUntil([&] { return showsPicture(red); }));

    // An image set on the view meanwhile is kept.
    ThumbnailLoader::shared().clearCache();
    ThumbnailLoader::showIn(&view, blue);
    // An image set directly after showIn must not be overwritten when the blue decode completes.
    view.setImage(kit::Image::fromPixmap(QPixmap(4, 4), QStringLiteral("own")));
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(view.image().name(), QStringLiteral("own"));

    std::lock_guard lock(mutex);
    EXPECT_FALSE(decoders.empty());
    EXPECT_FALSE(decoders.count(std::this_thread::get_id())) << "nothing decodes on the GUI thread";
}
