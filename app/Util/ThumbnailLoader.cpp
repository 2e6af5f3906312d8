/*
 * Loads scaled pictures for image views off the GUI thread and keeps them in a byte-limited LRU
 * cache. request() queues the work and posts one low-priority event per batch. On the GUI thread,
 * startPending() hands each live request to start(). start() then, on a background queue, looks
 * the picture up by keyFor(), otherwise decodes and caches it, and calls back on the main queue.
 * ViewRequest ties this to one kit::ImageView: a placeholder first, the picture once decoded, and
 * cancellation while hidden.
 */
#include "Util/ThumbnailLoader.h"

#include "kit/ImageView.h"
#include "platform/dispatch/Dispatch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <map>
#include <tuple>

ThumbnailLoader& ThumbnailLoader::shared() {
    // Allocated once and never deleted, so the reference stays valid for the rest of the process.
    static auto* instance = new ThumbnailLoader();
    return *instance;
}

ThumbnailLoader::ThumbnailLoader(std::int64_t cacheBytes) : limit_(cacheBytes) {}

ThumbnailLoader::~ThumbnailLoader() {
    delete starter_;  // with it goes a start event still waiting
}

std::function<void()>& ThumbnailLoader::decodeHook() {
    static std::function<void()> hook;
    return hook;
}

QString ThumbnailLoader::keyFor(const QString& path, const QSize& box) {
    const QFileInfo info(path);
    // Modification time and size are part of the key, so a changed file misses the cache and its
    // old entry ages out. A key looks like "/a.jpg\n<ms>\n<bytes>\n200x150".
    return path + QLatin1Char('\n') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('\n') +
           QString::number(info.size()) + QLatin1Char('\n') + QString::number(box.width()) + QLatin1Char('x') +
           QString::number(box.height());
}

namespace {

bool endsLikeJpeg(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Only the last 4096 bytes, or fewer, are searched for the end marker; a shorter file is read
    // whole.
    const qint64 tail = std::min<qint64>(file.size(), 4096);
    if (!file.seek(file.size() - tail)) return false;
    return file.read(tail).contains(QByteArray("\xFF\xD9", 2));
}

}  // namespace

QImage ThumbnailLoader::decode(const QString& path, const QSize& box) {
    if (const auto& hook = decodeHook()) hook();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // The JPEG decoder fills a cut-off file with grey and calls it a picture: one without its end marker
    // near the end is no picture here.
    if (reader.format() == "jpeg" && !endsLikeJpeg(path)) return {};
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMiB);
    QSize size = reader.size();
    // An unreadable header or a zero-sized image gives a null picture, and a null picture is never
    // cached.
    if (!size.isValid() || size.isEmpty()) return {};
    // The stored size is before the camera's rotation; a quarter turn swaps the box's sides.
    const bool quarterTurn = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = quarterTurn ? size.transposed() : size;
    // Pictures are only shrunk; one that already fits is read at its own size. A 4000×3000 frame
    // turned a quarter is upright 3000×4000, which fits a 200×200 box as 150×200. The reader is
    // then asked for 200×150, because it scales before turning.
    if (box.isValid() && (upright.width() > box.width() || upright.height() > box.height())) {
        // expandedTo keeps a very thin picture from scaling to zero width or height.
        QSize fitted = upright.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(quarterTurn ? fitted.transposed() : fitted);
    }
    QImage image = reader.read();
    return image.isNull() ? QImage() : image;
}

namespace {

// Receives the loader's start event on the GUI thread.
class StartEvents : public QObject {
public:
    explicit StartEvents(std::function<void()> run) : run_(std::move(run)) {}

    static constexpr QEvent::Type kStart = QEvent::User;

protected:
    bool event(QEvent* event) override {
        if (event->type() != kStart) return QObject::event(event);
        run_();
        return true;
    }

private:
    std::function<void()> run_;
};

}  // namespace

ThumbnailLoader::TicketPtr ThumbnailLoader::request(const QString& path, const QSize& box,
                                                    std::function<void(const QImage&)> done) {
    auto ticket = std::make_shared<Ticket>();
    auto* app = QCoreApplication::instance();
    // Without an application object there is no event loop to post to, so the work starts at once.
    if (!app) {
        start({ticket, path, box, std::move(done)});
        return ticket;
    }
    std::lock_guard lock(pendingMutex_);
    pending_.push_back({ticket, path, box, std::move(done)});
    // Only one start event is outstanding at a time; requests made before it runs join the same
    // batch.
    if (!startPosted_) {
        startPosted_ = true;
        if (!starter_) {
            starter_ = new StartEvents([this] { startPending(); });
            // The receiver lives on the GUI thread, so startPending() runs there whichever thread
            // called request().
            starter_->moveToThread(app->thread());
        }
        // Low priority: it comes after the paint the caller's changes asked for.
        QCoreApplication::postEvent(starter_, new QEvent(StartEvents::kStart), Qt::LowEventPriority);
    }
    return ticket;
}

void ThumbnailLoader::startPending() {
    std::vector<Pending> batch;
    {
        std::lock_guard lock(pendingMutex_);
        // Swapping under the lock and clearing the flag lets new requests post a fresh event while
        // this batch starts.
        batch.swap(pending_);
        startPosted_ = false;
    }
    for (Pending& request : batch) {
        // A request whose view hid, or asked again, before the event ran is skipped without
        // touching the file.
        if (!request.ticket->isCancelled()) start(std::move(request));
    }
}

void ThumbnailLoader::start(Pending request) {
    // The cache key reads the file's metadata, so even a cached picture is looked up off the GUI thread.
    platform::dispatch::globalQueue(platform::dispatch::QoS::UserInitiated)
        ->async([this, ticket = std::move(request.ticket), path = std::move(request.path), box = request.box,
                 done = std::move(request.done)]() mutable {
            if (ticket->isCancelled()) return;
            const QString key = keyFor(path, box);
            QImage image;
            if (!lookup(key, image)) {
                image = decode(path, box);
                // Failed decodes are not cached, so a file that becomes readable is tried again
                // next time.
                if (!image.isNull()) insert(key, image);
            }
            platform::dispatch::mainQueue()->async([ticket, image = std::move(image), done = std::move(done)] {
                // The ticket is checked last on the main queue, so a cancelled request never gets
                // a callback. On failure, done receives a null image.
                if (!ticket->isCancelled()) done(image);
            });
        });
}

QPixmap ThumbnailLoader::placeholder(const QSize& size, qreal devicePixelRatio) {
    // Drawn once per size: every row and item of a screen shows the same few (pixmaps are shared, and
    // live on the GUI thread only).
    static auto& drawn = *new std::map<std::tuple<int, int, qreal>, QPixmap>();
    const auto key = std::make_tuple(size.width(), size.height(), devicePixelRatio);
    if (const auto found = drawn.find(key); found != drawn.end()) return found->second;
    if (drawn.size() >= 16) drawn.clear();
    return drawn[key] = drawPlaceholder(size, devicePixelRatio);
}

QPixmap ThumbnailLoader::drawPlaceholder(const QSize& size, qreal devicePixelRatio) {
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    if (size.isEmpty()) return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(150, 150, 150), size.width() >= 60 ? 2 : 1));
    // Inset as on a grid item's 130 × 96 picture box: 30 points at the sides, 20 at top and bottom.
    const int dx = size.width() * 30 / 130;
    // A 65×48 box gives dx = 15 and dy = 10, leaving a 35×28 frame.
    const int dy = size.height() * 20 / 96;
    const QRect frame = QRect(QPoint(0, 0), size).adjusted(dx, dy, -dx, -dy);
    painter.drawRoundedRect(frame, 4, 4);
    painter.drawLine(frame.topLeft(), frame.bottomRight());
    return pixmap;
}

namespace {

// The loader's request for one image view, kept as a child of the view.
class ViewRequest : public QObject {
public:
    explicit ViewRequest(kit::ImageView* view) : QObject(view), view_(view) { view->installEventFilter(this); }

    static ViewRequest* of(kit::ImageView* view) {
        // There is one request object per view, so later show() calls reuse it instead of adding
        // another filter.
        for (QObject* child : view->children()) {
            if (auto* request = dynamic_cast<ViewRequest*>(child)) return request;
        }
        return new ViewRequest(view);
    }

    void show(const QString& path) {
        drop();
        path_ = path;
        const qreal ratio = view_->devicePixelRatioF();
        // isWaiting() compares the view's image with this one to tell whether anything has
        // replaced it since.
        waiting_ = kit::Image::fromPixmap(ThumbnailLoader::placeholder(view_->size(), ratio),
                                          QStringLiteral("placeholder:") + path);
        waiting_.setSize(view_->size());
        view_->setImage(waiting_);
        start();
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        // A row scrolled away does not decode what it no longer shows; shown again, it asks again.
        if (event->type() == QEvent::Hide) {
            drop();
        } else if (event->type() == QEvent::Show && !ticket_ && isWaiting()) {
            start();
        }
        return false;
    }

private:
    bool isWaiting() const { return !path_.isEmpty() && view_->image() == waiting_; }

    void drop() {
        if (ticket_) ticket_->cancel();
        ticket_.reset();
    }

    void start() {
        const qreal ratio = view_->devicePixelRatioF();
        QPointer<ViewRequest> self(this);
        const QString path = path_;
        ticket_ = ThumbnailLoader::shared().request(path, view_->size() * ratio, [self, path, ratio](const QImage& image) {
            // A destroyed request, or a newer path for the same view, makes the answer stale.
            if (!self || self->path_ != path) return;
            self->ticket_.reset();
            if (image.isNull() || !self->isWaiting()) return;  // the placeholder stays, or another image came
            QPixmap pixmap = QPixmap::fromImage(image);
            pixmap.setDevicePixelRatio(ratio);
            kit::Image shown = kit::Image::fromPixmap(pixmap, path);
            // The image is in device pixels; dividing by the ratio gives its size in points, so
            // 300×200 at 2.0 is 150×100.
            shown.setSize(image.size() / ratio);
            self->view_->setImage(shown);
        });
    }

    kit::ImageView* view_;
    QString path_;
    kit::Image waiting_;
    ThumbnailLoader::TicketPtr ticket_;
};

}  // namespace

void ThumbnailLoader::showIn(kit::ImageView* view, const QString& path) {
    if (view) ViewRequest::of(view)->show(path);
}

bool ThumbnailLoader::lookup(const QString& key, QImage& image) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return false;
    // splice moves the entry to the front without copying it, so the list iterators held in index_
    // stay valid.
    lru_.splice(lru_.begin(), lru_, found->second);
    image = found->second->image;
    return true;
}

void ThumbnailLoader::insert(const QString& key, const QImage& image) {
    const std::int64_t size = image.sizeInBytes();
    // A picture bigger than the whole limit is never stored, since it would evict every entry and
    // then itself.
    if (size > limit_) return;
    std::lock_guard lock(mutex_);
    // An existing entry for the key is removed first, so its bytes are not counted twice.
    if (const auto found = index_.find(key); found != index_.end()) {
        bytes_ -= found->second->image.sizeInBytes();
        lru_.erase(found->second);
        index_.erase(found);
    }
    lru_.push_front({key, image});
    index_[key] = lru_.begin();
    bytes_ += size;
    // Entries are evicted from the back, the least recently used, until the total fits. The new
    // entry is at the front and is no larger than the limit, so it survives.
    while (bytes_ > limit_ && !lru_.empty()) {
        bytes_ -= lru_.back().image.sizeInBytes();
        index_.erase(lru_.back().key);
        lru_.pop_back();
    }
}

std::int64_t ThumbnailLoader::cacheBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

void ThumbnailLoader::clearCache() {
    std::lock_guard lock(mutex_);
    lru_.clear();
    index_.clear();
    bytes_ = 0;
}
