#pragma once

#include "Util/ThumbnailLoader.h"
#include "kit/CollectionView.h"

#include <QPointer>
#include <QString>

#include <functional>

class AniCheck;
class QLabel;
namespace kit {
class TextField;
}

// One thumbnail of the similar-image grid (builder entry "PhotoCollectionView"): the picture, its name,
// its size and an animated check mark on a rounded, lightly shaded card. The picture comes from the
// thumbnail loader at the picture box's size × the device pixel ratio; an item that shows another
// record, or leaves the grid, drops its request and its picture. A press calls `checkAction` with the
// item. Main thread only.
class PhotoCollectionView : public kit::CollectionViewItem {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "PhotoCollectionView";

    explicit PhotoCollectionView(QObject* parent = nullptr);
    ~PhotoCollectionView() override;

    QPointer<AniCheck> aniCheck;
    QPointer<kit::TextField> sizeLabel;
    QPointer<kit::TextField> nameLabel;
    QPointer<QLabel> pictureView;
    std::function<void(QObject*)> checkAction;

    // Shows the picture at `path`; the previous one is dropped at once.
    void showPicture(const QString& path);
    const QString& picturePath() const { return picturePath_; }
    bool hasPicture() const { return hasPicture_; }

    void loadView() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void mouseDown(QMouseEvent* event) override;

    static void registerNib();

private:
    void dropRequest();
    void showPlaceholder();

    QString picturePath_;
    ThumbnailLoader::TicketPtr ticket_;
    bool hasPicture_ = false;
};
