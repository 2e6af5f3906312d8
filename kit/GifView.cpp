/*
 * Plays a GIF through a QMovie shown in the label and counts loops itself, so playback can stop on
 * the last frame after the wanted number. A loop is counted when frameShown sees the frame number
 * wrap to 0, or when the movie's finished signal fires after the file's own loop count ran out, in
 * which case loopEnded restarts it. The limit comes from the shared GifImage when it sets one,
 * otherwise from the view's loop count, where 0 means no end.
 */
#include "kit/GifView.h"

#include <QBuffer>
#include <QMovie>

#include "kit/Image.h"

namespace kit {

GifView::GifView(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

GifView::~GifView() = default;

bool GifView::setGifNamed(const QString& name) {
    const QString path = Image::resourcePath(name, QStringLiteral("gif"));
    return !path.isEmpty() && setGifFile(path);
}

bool GifView::setGifFile(const QString& path) {
    stop();
    // Clearing the image makes loopsWanted fall back to the view's own count.
    image_.reset();
    return adopt(std::make_unique<QMovie>(path, QByteArray("gif")));
}

bool GifView::setGifImage(std::shared_ptr<GifImage> image) {
    stop();
    image_ = std::move(image);
    auto buffer = std::make_unique<QBuffer>();
    // A null image leaves the buffer empty, so the movie is invalid and false is returned.
    if (image_) buffer->setData(image_->data);
    buffer->open(QIODevice::ReadOnly);
    auto movie = std::make_unique<QMovie>(buffer.get(), QByteArray("gif"));
    // The old movie may still read the old buffer: release it first.
    const bool valid = adopt(std::move(movie));
    buffer_ = std::move(buffer);
    // On failure the image is dropped so its loop count no longer applies.
    if (!valid) image_.reset();
    return valid;
}

bool GifView::adopt(std::unique_ptr<QMovie> movie) {
    // An invalid movie also clears the previous movie and the label's picture.
    if (!movie->isValid()) {
        movie_.reset();
        setMovie(nullptr);
        return false;
    }
    movie_ = std::move(movie);
    movie_->setCacheMode(QMovie::CacheAll);
    connect(movie_.get(), &QMovie::frameChanged, this, &GifView::frameShown);
    // A file whose own loop count ran out: count it and go on if more loops are wanted.
    connect(movie_.get(), &QMovie::finished, this, [this] {
        if (playing_) loopEnded();
    });
    setMovie(movie_.get());
    // The first frame shows at once but nothing plays until start.
    movie_->jumpToFrame(0);
    return true;
}

int GifView::loopsWanted() const {
    // An image loop count of 2 beats a view count of 5; with none set on the image, 5 applies.
    return image_ && image_->loopCount ? *image_->loopCount : loopCount_;
}

void GifView::start() {
    if (!movie_) {
        return;
    }
    loopsCompleted_ = 0;
    lastFrame_ = -1;
    playing_ = true;
    // Stopping first makes start begin again from frame 0.
    movie_->stop();
    movie_->start();
}

void GifView::stop() {
    playing_ = false;
    if (movie_) {
        movie_->setPaused(true);
    }
}

bool GifView::isPlaying() const { return playing_; }

int GifView::frameCount() const { return movie_ ? movie_->frameCount() : 0; }

int GifView::currentFrame() const { return movie_ ? movie_->currentFrameNumber() : -1; }

void GifView::frameShown(int frame) {
    if (!playing_) {
        return;
    }
    // The movie wrapped round to its first frame: one loop is over.
    if (frame == 0 && lastFrame_ > 0) {
        lastFrame_ = frame;
        loopEnded();
        return;
    }
    lastFrame_ = frame;
}

void GifView::loopEnded() {
    ++loopsCompleted_;
    // A limit of 0 never stops here. When it is reached, playback rests on the last frame and
    // onFinished runs.
    if (loopsWanted() > 0 && loopsCompleted_ >= loopsWanted()) {
        playing_ = false;
        movie_->setPaused(true);
        movie_->jumpToFrame(movie_->frameCount() - 1);
        if (onFinished) onFinished();
        return;
    }
    // After the file's own loops ran out the movie is not running, so it is restarted to reach the
    // wanted count.
    if (movie_->state() == QMovie::NotRunning) {
        lastFrame_ = -1;
        movie_->start();
    }
}

}  // namespace kit
