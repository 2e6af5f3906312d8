#include "Util/ThumbnailLoader.h"

#include "platform/dispatch/Dispatch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

ThumbnailLoader& ThumbnailLoader::shared() {
    static auto* instance = new ThumbnailLoader();
    return *instance;
}

ThumbnailLoader::ThumbnailLoader(std::int64_t cacheBytes) : limit_(cacheBytes) {}

std::function<void()>& ThumbnailLoader::decodeHook() {
    static std::function<void()> hook;
    return hook;
}

QString ThumbnailLoader::keyFor(const QString& path, const QSize& box) {
    const QFileInfo info(path);
    return path + QLatin1Char('\n') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('\n') +
           QString::number(info.size()) + QLatin1Char('\n') + QString::number(box.width()) + QLatin1Char('x') +
           QString::number(box.height());
}

namespace {

bool endsLikeJpeg(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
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
    if (!size.isValid() || size.isEmpty()) return {};
    // The stored size is before the camera's rotation; a quarter turn swaps the box's sides.
    const bool quarterTurn = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = quarterTurn ? size.transposed() : size;
    if (box.isValid() && (upright.width() > box.width() || upright.height() > box.height())) {
        QSize fitted = upright.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(quarterTurn ? fitted.transposed() : fitted);
    }
    QImage image = reader.read();
    return image.isNull() ? QImage() : image;
}

ThumbnailLoader::TicketPtr ThumbnailLoader::request(const QString& path, const QSize& box,
                                                    std::function<void(const QImage&)> done) {
    auto ticket = std::make_shared<Ticket>();
    const QString key = keyFor(path, box);
    QImage cached;
    if (lookup(key, cached)) {
        platform::dispatch::mainQueue()->async([ticket, cached, done = std::move(done)] {
            if (!ticket->isCancelled()) done(cached);
        });
        return ticket;
    }
    platform::dispatch::globalQueue(platform::dispatch::QoS::UserInitiated)
        ->async([this, ticket, path, box, key, done = std::move(done)]() mutable {
            if (ticket->isCancelled()) return;
            QImage image = decode(path, box);
            if (!image.isNull()) insert(key, image);
            platform::dispatch::mainQueue()->async([ticket, image = std::move(image), done = std::move(done)] {
                if (!ticket->isCancelled()) done(image);
            });
        });
    return ticket;
}

bool ThumbnailLoader::lookup(const QString& key, QImage& image) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return false;
    lru_.splice(lru_.begin(), lru_, found->second);
    image = found->second->image;
    return true;
}

void ThumbnailLoader::insert(const QString& key, const QImage& image) {
    const std::int64_t size = image.sizeInBytes();
    if (size > limit_) return;
    std::lock_guard lock(mutex_);
    if (const auto found = index_.find(key); found != index_.end()) {
        bytes_ -= found->second->image.sizeInBytes();
        lru_.erase(found->second);
        index_.erase(found);
    }
    lru_.push_front({key, image});
    index_[key] = lru_.begin();
    bytes_ += size;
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
