#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QObject;

namespace kit {
class ImageView;
}

// Pictures by reference, read when drawn: one loader for every thumbnail of the similar-image tool. A
// request decodes the file on a global queue (format from content, camera orientation applied, decoded
// scaled to fit the box, with an allocation limit) and hands the picture back on the main queue; a
// request cancelled before its decode starts never decodes. Decoded pictures stay in an LRU cache keyed
// by path, modification time, file size and box, bounded in bytes. A file that does not decode gives a
// null image, which the caller shows as its placeholder. Nothing decodes on the GUI thread.
class ThumbnailLoader {
public:
    // A request's handle: cancel() before the decode starts drops it (its callback never runs).
    class Ticket {
    public:
        void cancel() { cancelled_.store(true); }
        bool isCancelled() const { return cancelled_.load(); }

    private:
        std::atomic<bool> cancelled_{false};
    };
    using TicketPtr = std::shared_ptr<Ticket>;

    static ThumbnailLoader& shared();

    explicit ThumbnailLoader(std::int64_t cacheBytes = 64LL * 1024 * 1024);
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // The picture at `path` fitted into `box` (device pixels); `done` runs on the main queue with the
    // picture, or a null image when the file is no readable picture. A cached picture still comes
    // through the main queue, never inside this call. Requests start together, from one low-priority
    // event of the GUI thread (after the paints its current work asked for): the decoding threads do
    // not take the GUI thread's processor while it builds and paints a screen, and a request
    // cancelled before then never starts.
    TicketPtr request(const QString& path, const QSize& box, std::function<void(const QImage&)> done);

    // Shows the picture at `path` in `view`, fitted into its bounds at its device pixel ratio, through the
    // shared loader: the placeholder until it is ready, and for good when the file is no picture. A later
    // call on the same view replaces the request; a view hidden before its picture came drops the request
    // and asks again when it shows. An image set on the view by someone else meanwhile is kept.
    static void showIn(kit::ImageView* view, const QString& path);
    // The drawn stand-in for a picture: a rounded frame crossed by a diagonal, `size` in points.
    static QPixmap placeholder(const QSize& size, qreal devicePixelRatio);

    // Decodes now, on the calling thread: what a request's global-queue job runs.
    static QImage decode(const QString& path, const QSize& box);

    std::int64_t cacheBytes() const;
    std::int64_t cacheLimit() const { return limit_; }
    void clearCache();

    // Runs before every decode on the thread that decodes (tests record it).
    static std::function<void()>& decodeHook();
    // The largest picture a decode allocates, in MiB.
    static constexpr int allocationLimitMiB = 256;

private:
    struct Entry {
        QString key;
        QImage image;
    };
    struct Pending {
        TicketPtr ticket;
        QString path;
        QSize box;
        std::function<void(const QImage&)> done;
    };
    static QString keyFor(const QString& path, const QSize& box);
    static QPixmap drawPlaceholder(const QSize& size, qreal devicePixelRatio);
    void startPending();
    void start(Pending request);
    bool lookup(const QString& key, QImage& image);
    void insert(const QString& key, const QImage& image);

    const std::int64_t limit_;
    mutable std::mutex mutex_;
    std::list<Entry> lru_;  // most recent first
    std::unordered_map<QString, std::list<Entry>::iterator> index_;
    std::int64_t bytes_ = 0;
    std::mutex pendingMutex_;
    std::vector<Pending> pending_;
    bool startPosted_ = false;
    QObject* starter_ = nullptr;  // on the GUI thread: receives the start event
};
