#include "View/PhotoCollectionView.h"

#include "View/AniCheck.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"
#include "kit/TextField.h"

#include <QLabel>
#include <QPointer>

namespace {

constexpr int kSide = 150;
const QRect kPictureBox(10, 8, 130, 96);

QWidget* makeItem() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(PhotoCollectionView::nibIdentifier));
    root->resize(kSide, kSide);
    auto* picture = kit::makeOutlet<QLabel>(root, "pictureView", kPictureBox);
    picture->setAlignment(Qt::AlignCenter);
    auto* name = kit::makeOutlet<kit::TextField>(root, "nameLabel", QRect(6, 108, kSide - 12, 18));
    name->setUsesSingleLineMode(true);
    name->setLineBreakMode(kit::LineBreakMode::TruncatingMiddle);
    name->setSelectable(false);
    kit::makeOutlet<kit::TextField>(root, "sizeLabel", QRect(6, 127, kSide - 12, 16))->setSelectable(false);
    kit::makeOutlet<AniCheck>(root, "aniCheck", QRect(kSide - 30, 8, 22, 22));
    return root;
}

}  // namespace

void PhotoCollectionView::registerNib() {
    auto& builder = kit::Builder::shared();
    if (!builder.hasView(QString::fromLatin1(nibIdentifier))) builder.registerView(QString::fromLatin1(nibIdentifier), makeItem);
}

PhotoCollectionView::PhotoCollectionView(QObject* parent) : kit::CollectionViewItem(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

PhotoCollectionView::~PhotoCollectionView() {
    dropRequest();
}

void PhotoCollectionView::loadView() {
    kit::CollectionViewItem::loadView();
    QWidget* root = view();
    aniCheck = kit::findOutlet<AniCheck>(root, QStringLiteral("aniCheck"));
    sizeLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("sizeLabel"));
    nameLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("nameLabel"));
    pictureView = kit::findOutlet<QLabel>(root, QStringLiteral("pictureView"));
    imageView = pictureView;
    textField = nameLabel;
    root->setAutoFillBackground(false);
}

void PhotoCollectionView::viewWillAppear() {
    kit::CollectionViewItem::viewWillAppear();
    // The rounded, lightly shaded card, painted by the view's layer: a style sheet here would send the
    // item and every label in it through the style-sheet style when made and polished. Not masked to
    // its bounds: the layer paints nothing but the rounded background itself (the picture, texts and
    // mark are child widgets a mask does not reach), and a rounded clip path costs every paint. The
    // check mark built its layers when the item was made; building them again at each appearance
    // would pile up empty inner views.
    if (const auto layer = kit::ensureLayer(view())) {
        layer->setCornerRadius(4);
        layer->setBackgroundColor(QColor(0, 0, 0, 26));
    }
}

void PhotoCollectionView::viewWillDisappear() {
    kit::CollectionViewItem::viewWillDisappear();
    // An item that leaves the grid does not decode what it no longer shows.
    dropRequest();
}

void PhotoCollectionView::mouseDown(QMouseEvent* event) {
    kit::CollectionViewItem::mouseDown(event);
    if (checkAction) checkAction(this);
}

void PhotoCollectionView::dropRequest() {
    if (ticket_) ticket_->cancel();
    ticket_.reset();
}

void PhotoCollectionView::showPlaceholder() {
    if (pictureView) pictureView->setPixmap(ThumbnailLoader::placeholder(pictureView->size(), pictureView->devicePixelRatioF()));
}

void PhotoCollectionView::showPicture(const QString& path) {
    if (!isViewLoaded()) view();
    dropRequest();
    picturePath_ = path;
    hasPicture_ = false;
    if (!pictureView) return;
    pictureView->clear();
    const qreal ratio = pictureView->devicePixelRatioF();
    const QSize box = pictureView->size() * ratio;
    QPointer<PhotoCollectionView> self(this);
    ticket_ = ThumbnailLoader::shared().request(path, box, [self, path, ratio](const QImage& image) {
        if (!self || self->picturePath_ != path || !self->pictureView) return;
        self->ticket_.reset();
        if (image.isNull()) {
            self->showPlaceholder();
            return;
        }
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(ratio);
        self->pictureView->setPixmap(pixmap);
        self->hasPicture_ = true;
    });
}
