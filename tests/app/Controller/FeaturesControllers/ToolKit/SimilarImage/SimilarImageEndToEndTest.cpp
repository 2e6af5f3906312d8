/*
 * Runs the Similar Image Finder end to end on pictures drawn with QImage under the fixture's home:
 * the scan groups them, the review and done screens clean them, and the tests check on disk which
 * files are gone and that the photo library package is unchanged byte for byte. One test replaces
 * the scan and clean entry points with lambdas that capture their callbacks, so it can set
 * progress and finish by hand and take screenshots in the light and dark looks. Analytics rows
 * come from the fixture's rows(), and the tab indices 0, 1 and 2 stand for home, review and done.
 */
#include "SimilarImageFixture.h"

#include "Controller/FeaturesControllers/ToolKit/SimilarImage/SimilarImageDoingViewController.h"
#include "Data&DD/PhotoCollectionInfoDD.h"
#include "Data&DD/SimilarImageFinderCateDD.h"
#include "Util/UIInfo.h"
#include "View/CategoryInfoCellView.h"
#include "View/CheckButton.h"
#include "View/PhotoCollection.h"
#include "Util/Util.h"
#include "View/CustomProcessBar.h"
#include "View/StartButton.h"
#include "kit/GifView.h"
#include "kit/TableView.h"
#include "kit/TextField.h"

#include <QImage>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Pixel = std::function<QRgb(double x, double y)>;  // x, y in 0..1

// Draws a picture of `width` × `height` from a function of the relative position.
void draw(const fs::path& path, int width, int height, const Pixel& pixel, int quality = -1) {
    // A fatal assertion in this void helper returns only from draw, so the caller goes on even if
    // saving fails.
    fs::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // The function receives x / width and y / height, so coordinates run from 0 up to just
        // below 1.
        for (int x = 0; x < width; ++x) image.setPixel(x, y, pixel(double(x) / width, double(y) / height));
    }
    // A null format makes Qt pick the type from the file extension; a quality of -1 leaves Qt's
    // default, and JPEG copies pass lower values to differ in bytes from their base.
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), nullptr, quality)) << path;
}

QRgb sunset(double x, double y) {
    // At the centre (0.5, 0.5) this gives (125, 120, 50), a smooth gradient.
    return qRgb(int(250 * x), int(240 * y), int(200 * x * y));
}
QRgb stripes(double x, double y) {
    // Green alternates between 230 and 30 every tenth of the width.
    return qRgb(int(250 - 240 * y), (int(x * 10) % 2) ? 230 : 30, int(200 * x));
}
QRgb checks(double x, double y) {
    // A 6 × 6 board of dark and light squares, unlike both other patterns.
    return ((int(x * 6) + int(y * 6)) % 2) ? qRgb(20, 20, 20) : qRgb(240, 240, 240);
}

// Maps every entry under `folder` to the bytes read from it, so comparing two snapshots catches
// any file added, removed or changed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().string()] = bytes.str();
    }
    return files;
}

class SimilarImageEndToEndTest : public SimilarImageFixture {
protected:
    // Two bases, each with resized and recompressed copies, an unrelated picture and a copy of the
    // first base inside a photo library.
    void drawPictures() {
        // Sizes and JPEG qualities differ from their base so that matching cannot rely on
        // identical bytes.
        const fs::path docs = home() / "Documents";
        draw(docs / "sunset.png", 240, 180, sunset);
        draw(docs / "copies" / "sunset-small.jpg", 120, 90, sunset, 60);
        draw(docs / "copies" / "sunset-again.jpg", 200, 150, sunset, 30);
        draw(docs / "stripes.png", 240, 180, stripes);
        draw(docs / "stripes-copy.jpg", 160, 120, stripes, 50);
        draw(docs / "checks.png", 240, 180, checks);
        draw(docs / "Fam.photoslibrary" / "Masters" / "sunset.jpg", 240, 180, sunset, 80);
    }
    bool isOnDisk(const kelvra::FileInformationPtr& picture) { return fs::exists(picture->url.path()); }
};

QImage grabWindow(QWidget& window, const QString& name) {
    QImage image = screengrab::grab(window, QStringLiteral("app_tests/similar-images"), name);
    // EXPECT rather than ASSERT keeps the image returned even when a check fails.
    EXPECT_EQ(image.size(), QSize(780, 520)) << name.toStdString();
    EXPECT_FALSE(screengrab::isOneFlatColour(image)) << name.toStdString();
    return image;
}

// Pixels of `image` inside `rect` within 12 per channel of `colour`.
int countNear(const QImage& image, const QRect& rect, const QColor& colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) count += screengrab::near(image.pixelColor(x, y), colour, 12);
    }
    return count;
}

}  // namespace

TEST_F(SimilarImageEndToEndTest, ScanThenCleanRemovesExactlyTheTickedPicturesAndNeverALibraryOne) {
    drawPictures();
    const fs::path library = home() / "Documents" / "Fam.photoslibrary";
    const auto libraryBefore = snapshot(library);

    home_->scanButton->click();
    // The real scan gets up to 60 s to reach the review tab.
    ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 1; }, 60000));
    const SimilarImageFinderScanService& driver = SimilarImageFinderScanService::shared();
    const auto groups = driver.allImagesData();
    ASSERT_GE(groups.size(), 2u) << "the two bases each make a group";
    std::vector<kelvra::FileInformationPtr> kept, ticked;
    std::int64_t tickedBytes = 0;
    std::size_t pictures = 0;
    for (const auto& group : groups) {
        // Every group starts mixed (-1), because some of its pictures are ticked and some are not.
        EXPECT_EQ(group->state, -1);
        pictures += group->childrens.size();
        for (std::size_t i = 0; i < group->childrens.size(); ++i) {
            const auto& picture = group->childrens[i];
            const bool inLibrary = picture->url.path().find(".photoslibrary/") != std::string::npos;
            // The first picture of each group and any picture inside a .photoslibrary package must
            // start unticked; the rest start ticked.
            if (i == 0 || inLibrary) {
                EXPECT_EQ(picture->state, 0) << picture->url.path();
                kept.push_back(picture);
            } else {
                EXPECT_EQ(picture->state, 1) << picture->url.path();
                ticked.push_back(picture);
                tickedBytes += picture->size;
            }
        }
    }
    ASSERT_FALSE(ticked.empty());
    // The scanned total equals the number of pictures placed in groups.
    EXPECT_EQ(driver.scanedTotalAmount, static_cast<std::int64_t>(pictures));
    const auto all = rows();
    EXPECT_EQ(all.back()["event"], "SimilarImageFinder:ScanDone");
    EXPECT_EQ(all.back()["eventInfo"], std::to_string(pictures));

    // What the review screen's Clean does: hand the models over and slide to Done.
    SimilarCleanService::shared().setCleanData(driver.categoryInformationModels);
    EXPECT_EQ(SimilarCleanService::shared().cleaningFileSize, tickedBytes);
    // startClean runs in the completion, once the slide to done has finished.
    tabs_->transitionView(1, 2, [this](int) { done_->startClean(); });
    ASSERT_TRUE(pumpUntil([&] { return !done_->detailView->isHidden(); }, 30000));
    EXPECT_EQ(done_->cleanedLabel->stringValue(),
              QString::fromStdString(Util::convertToString(tickedBytes)) + text("Cleaned."));
    for (const auto& picture : ticked) EXPECT_FALSE(isOnDisk(picture)) << picture->url.path();
    for (const auto& picture : kept) EXPECT_TRUE(isOnDisk(picture)) << picture->url.path();
    EXPECT_TRUE(fs::exists(home() / "Documents" / "checks.png"));
    EXPECT_EQ(snapshot(library), libraryBefore) << "the library package is left byte for byte";
    EXPECT_EQ(rows().back()["event"], "SimilarImageFinder:CleanSuccess");
}

TEST_F(SimilarImageEndToEndTest, ScreenshotsOfHomeAndDoneInBothLooks) {
    std::map<QString, double> lightness;
    std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> finish;
    kelvra::FeatureInformationPtr record;
    RootScanService::ScanCallbacks callbacks;
    // The lambda stores the record, callbacks and completion in locals captured by reference,
    // which outlive the loop, so the test can drive progress and the finish itself.
    SimilarImageFinderScanService::shared().scanEntry =
        [&](const std::vector<platform::foundation::URL>&, const kelvra::FeatureInformationPtr& made, std::int64_t,
            RootScanService::ScanCallbacks madeCallbacks,
            std::function<void(const kelvra::FeatureInformationPtr&, std::int64_t)> madeDone,
            const std::shared_ptr<threadloom::SerialGCDService>&) {
            record = made;
            callbacks = std::move(madeCallbacks);
            finish = std::move(madeDone);
        };
    std::shared_ptr<kelvra::CleanServiceProtocol> clean;
    // Only the finish object is kept; clean stays null until the done screen starts a clean, which
    // the test waits for below.
    SimilarCleanService::shared().cleanEntry = [&](const kelvra::CategoryInformationPtr&, kelvra::CleanServiceType,
                                                   std::shared_ptr<kelvra::CleanServiceProtocol> madeFinish) {
        clean = std::move(madeFinish);
    };
    for (const QString& look : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        SCOPED_TRACE(look.toStdString());
        SwitchThemeUtil::changeTheme(look == QLatin1String("Dark") ? 1 : 0);
        pump();
        // The second pass begins on the done screen left by the first, so Back returns to home
        // before the idle grab.
        if (tabs_->selectedTabViewItemIndex() != 0) {
            done_->backAction();
            ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 0; }));
        }
        lightness[look + QStringLiteral("-idle")] =
            screengrab::meanLightness(grabWindow(*window_, QStringLiteral("SimilarImageHome-") + look + QStringLiteral("-idle")));

        home_->scanButton->click();
        ASSERT_TRUE(pumpUntil([&] { return home_->isProcessing; }));
        callbacks.showPercent(0.5f);
        ASSERT_TRUE(pumpUntil([&] { return home_->processBar->percentage() == 0.5; }));
        // The fixed 300 ms wait lets the bar's animation end, and only then is the bar grabbed.
        pumpUntil([] { return false; }, 300);  // the bar's fill animation ends
        const QImage scanning = grabWindow(*window_, QStringLiteral("SimilarImageHome-") + look + QStringLiteral("-scanning"));
        const QRect bar(home_->processBar->mapTo(window_.get(), QPoint(0, 0)), home_->processBar->size());
        // Filled up to half its width: the fill's colour to 45 %, the track's from 55 %.
        const int mid = bar.center().y();
        // Samples the bar's middle row at a given percent of its width; e.g. a 400 px bar gives
        // at(45) at left + 180.
        const auto at = [&](int percent) { return scanning.pixelColor(bar.left() + bar.width() * percent / 100, mid); };
        EXPECT_TRUE(screengrab::near(at(20), at(45), 3));
        EXPECT_TRUE(screengrab::near(at(55), at(80), 3));
        EXPECT_FALSE(screengrab::near(at(45), at(55), 30)) << "fill and track differ";
        EXPECT_TRUE(home_->scanButton->title() == text("Cancel"));
        // finish is called from another thread and joined, and the tab switch is then awaited by
        // pumping the main loop.
        std::thread([&] {
            record->categoryInfo = {similartree::all(similartree::groupsOf({2}))};
            finish(record, 0);
        }).join();
        ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 1; }));

        SimilarCleanService::shared().setCleanData(SimilarImageFinderScanService::shared().categoryInformationModels);
        tabs_->transitionView(1, 2, [this](int) { done_->startClean(); });
        // The done screen's clean only reaches cleanEntry after the slide, so this waits for the
        // captured finish object.
        ASSERT_TRUE(pumpUntil([&] { return clean != nullptr; }));
        clean->percent(0.5f);
        clean->allFinish({}, 2048, {}, 0, "");
        // Clearing it lets the next pass wait for a fresh call.
        clean.reset();
        ASSERT_TRUE(pumpUntil([&] { return !done_->detailView->isHidden(); }));
        pump();
        const QImage doneImage = grabWindow(*window_, QStringLiteral("SimilarImageDone-") + look);
        lightness[look + QStringLiteral("-done")] = screengrab::meanLightness(doneImage);
        // The finished picture is drawn where the animation was: its centre as the bundle's image has it.
        const QSize side = done_->featureImageView->size();
        // The expected colour is taken from the bundled image scaled to the view's own size, so
        // both sides compare at the same scale.
        const QImage finished = kit::Image::named(QStringLiteral("cleanCompleted")).pixmap(side).toImage();
        ASSERT_FALSE(finished.isNull());
        const QPoint centre = done_->featureImageView->mapTo(window_.get(), QPoint(side.width() / 2, side.height() / 2));
        const QColor expected = finished.pixelColor(finished.width() / 2, finished.height() / 2);
        EXPECT_TRUE(screengrab::near(doneImage.pixelColor(centre), expected, 12)) << "cleanCompleted is drawn";
        const QRect area(done_->featureImageView->mapTo(window_.get(), QPoint(0, 0)), side);
        // At least a twentieth of the view must match, e.g. more than 500 pixels in a 100 × 100
        // view.
        EXPECT_GT(countNear(doneImage, area, expected), side.width() * side.height() / 20);
        EXPECT_TRUE(done_->cautionButton->isHidden());
    }
    EXPECT_LT(lightness["Dark-idle"], lightness["Light-idle"]);
    EXPECT_LT(lightness["Dark-done"], lightness["Light-done"]);
}

TEST_F(SimilarImageEndToEndTest, ReviewChoicesDecideWhatTheCleanRemoves) {
    drawPictures();
    const fs::path library = home() / "Documents" / "Fam.photoslibrary";
    const auto libraryBefore = snapshot(library);
    // The fixture's review screen must be the doing controller for its grid and tables to be used.
    auto* doing = qobject_cast<SimilarImageDoingViewController*>(review_);
    ASSERT_NE(doing, nullptr);
    home_->scanButton->click();
    ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 1 && doing->similarInfoDD &&
                                       !doing->similarInfoDD->data.empty(); }, 60000));
    pump();
    const auto groups = doing->similarInfoDD->data;
    ASSERT_GE(groups.size(), 2u);
    // Check changes are written asynchronously, and states are read only after pendingCheckWrites
    // reaches zero.
    const auto writesDone = [&] { return pumpUntil([&] { return doing->pendingCheckWrites() == 0; }); };

    // Untick a ticked picture of the chosen group in the grid.
    const auto& shown = doing->collectionDetailInfoDD->data;
    kelvra::FileInformationPtr unticked;
    // The first ticked picture shown in the grid is unticked through the same action a grid click
    // uses.
    for (std::size_t i = 0; i < shown.size() && !unticked; ++i) {
        if (shown[i]->state == 1) {
            unticked = shown[i];
            doing->detailCheckAction(doing->rightCollectionView->itemAtIndex(int(i)));
        }
    }
    ASSERT_NE(unticked, nullptr);
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(unticked->state, 0);
    // The second group's box twice: mixed back to unticked... then mixed again with its first kept.
    auto* cell = qobject_cast<CategoryInfoCellView*>(doing->leftTableView->view(0, 1, false));
    ASSERT_TRUE(cell && cell->checkButton);
    cell->checkButton->click();
    cell->checkButton->click();
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(groups[1]->state, -1) << "from -1: 0, then -1 again";

    // The expected removals are the ticked pictures of groups not fully unticked; everything else
    // must stay on disk.
    std::vector<kelvra::FileInformationPtr> ticked, kept;
    std::vector<std::string> takingPart;
    for (const auto& group : groups) {
        if (group->state != 0) takingPart.push_back(group->title);
        for (const auto& picture : group->childrens) {
            (group->state != 0 && picture->state == 1 ? ticked : kept).push_back(picture);
        }
    }
    ASSERT_FALSE(ticked.empty());
    doing->cleanBtn->click();
    ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 2 && !done_->detailView->isHidden(); }, 30000));
    for (const auto& picture : ticked) EXPECT_FALSE(isOnDisk(picture)) << picture->url.path();
    for (const auto& picture : kept) EXPECT_TRUE(isOnDisk(picture)) << picture->url.path();
    EXPECT_EQ(snapshot(library), libraryBefore);

    const auto all = rows();
    std::vector<std::string> names;
    for (const auto& row : all) names.push_back(row["event"]);
    const auto clean = std::find(names.begin(), names.end(), "SimilarImageFinder:Clean");
    ASSERT_NE(clean, names.end());
    // The Clean row must come right after ClickClean.
    EXPECT_EQ(*(clean - 1), "SimilarImageFinder:ClickClean");
    EXPECT_EQ(names.back(), "SimilarImageFinder:CleanSuccess");
    // eventInfo holds a JSON string whose "cate" list names the groups taking part.
    const auto report = nlohmann::json::parse(all[std::size_t(clean - names.begin())]["eventInfo"].get<std::string>());
    auto reported = report["cate"].get<std::vector<std::string>>();
    std::sort(reported.begin(), reported.end());
    std::sort(takingPart.begin(), takingPart.end());
    // Both lists are sorted first because only the set of titles is compared, not its order.
    EXPECT_EQ(reported, takingPart) << "the groups taking part, by title";

    // Review shows the regrouped result: no removed picture is left in it.
    done_->reviewButton->click();
    ASSERT_TRUE(pumpUntil([&] { return tabs_->selectedTabViewItemIndex() == 1; }));
    for (const auto& group : doing->similarInfoDD->data) {
        // After the clean, every picture still listed on review must exist on disk.
        for (const auto& picture : group->childrens) EXPECT_TRUE(isOnDisk(picture)) << picture->url.path();
    }
}
