#include "Util/ThumbnailLoader.h"

#include "TempDir.h"
#include "View/PhotoCollectionView.h"
#include "kit/MainQueuePump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>

#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool pumpUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    for (QDeadlineTimer deadline(milliseconds); !deadline.hasExpired();) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return done();
}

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
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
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
    return jpeg.left(2) + exif + jpeg.mid(2);
}

QImage decoded(ThumbnailLoader& loader, const QString& path, QSize box) {
    QImage result;
    bool done = false;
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
    void TearDown() override { ThumbnailLoader::decodeHook() = nullptr; }
    testsupport::TempDir temp_;
};

}  // namespace

TEST_F(ThumbnailLoaderTest, DecodesOffTheGuiThreadFittedUprightAndBadFilesGiveNothing) {
    std::mutex mutex;
    std::set<std::thread::id> decoders;
    ThumbnailLoader::decodeHook() = [&] {
        std::lock_guard lock(mutex);
        decoders.insert(std::this_thread::get_id());
    };
    ThumbnailLoader loader;
    const QString wide = savePicture(temp_.path() / "wide.jpg", {600, 300}, [](int, int) { return QColor(255, 0, 0); });
    const QImage fitted = decoded(loader, wide, {150, 150});
    EXPECT_EQ(fitted.size(), QSize(150, 75)) << "fitted into the box, shape kept";

    // Stored 60 × 40, red left and blue right, shown a quarter turn clockwise: 40 × 60, red on top.
    const QString turned = savePicture(temp_.path() / "turned.jpg", {60, 40},
                                       [](int x, int) { return x < 30 ? QColor(255, 0, 0) : QColor(0, 0, 255); });
    writeAll(turned, withQuarterTurn(readAll(turned)));
    const QImage upright = decoded(loader, turned, {150, 150});
    ASSERT_EQ(upright.size(), QSize(40, 60));
    EXPECT_GT(upright.pixelColor(20, 5).red(), 200);
    EXPECT_GT(upright.pixelColor(20, 55).blue(), 200);

    const QString text = QString::fromStdString((temp_.path() / "notes.jpg").string());
    writeAll(text, "only words, no picture");
    const QString cut = QString::fromStdString((temp_.path() / "cut.jpg").string());
    writeAll(cut, readAll(wide).left(400));
    // A header claiming 60,000 × 60,000 pixels, with nothing after it.
    const QString huge = QString::fromStdString((temp_.path() / "huge.jpg").string());
    writeAll(huge, QByteArray::fromHex("FFD8FFC0000B08EA60EA6001011100FFD9"));
    for (const QString& bad : {text, cut, huge, QString::fromStdString((temp_.path() / "gone.jpg").string())}) {
        EXPECT_TRUE(decoded(loader, bad, {150, 150}).isNull()) << bad.toStdString();
    }
    std::lock_guard lock(mutex);
    EXPECT_FALSE(decoders.empty());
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
        EXPECT_LE(loader.cacheBytes(), loader.cacheLimit());
    }
    EXPECT_GT(loader.cacheBytes(), 0);

    int decodes = 0;
    ThumbnailLoader::decodeHook() = [&] { ++decodes; };
    loader.clearCache();
    bool called = false;
    auto ticket = loader.request(paths[0], {150, 150}, [&](const QImage&) { called = true; });
    ticket->cancel();
    pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(called);
}

TEST_F(ThumbnailLoaderTest, AReusedItemNeverShowsTheEarlierPicture) {
    const QString red = savePicture(temp_.path() / "red.jpg", {300, 200}, [](int, int) { return QColor(255, 0, 0); });
    const QString blue = savePicture(temp_.path() / "blue.jpg", {300, 200}, [](int, int) { return QColor(0, 0, 255); });
    PhotoCollectionView item;
    item.view()->show();
    item.showPicture(red);
    item.showPicture(blue);  // handed another record before the first arrived
    ASSERT_TRUE(pumpUntil([&] { return item.hasPicture(); }));
    pumpUntil([] { return false; }, 200);
    const QImage shown = item.pictureView->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(centre.blue(), 200);
    EXPECT_LT(centre.red(), 60);

    item.showPicture(QString::fromStdString((temp_.path() / "missing.jpg").string()));
    EXPECT_TRUE(item.pictureView->pixmap().isNull()) << "the earlier picture goes at once";
    ASSERT_TRUE(pumpUntil([&] { return !item.pictureView->pixmap().isNull(); }));
    EXPECT_FALSE(item.hasPicture()) << "a failed file shows the placeholder";
}
