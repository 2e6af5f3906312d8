#include "kit/GifView.h"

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
    auto movie = std::make_unique<QMovie>(path, QByteArray("gif"));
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
    movie_->jumpToFrame(0);
    return true;
}

void GifView::start() {
    if (!movie_) {
        return;
    }
    loopsCompleted_ = 0;
    lastFrame_ = -1;
    playing_ = true;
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
    if (loopCount_ > 0 && loopsCompleted_ >= loopCount_) {
        playing_ = false;
        movie_->setPaused(true);
        movie_->jumpToFrame(movie_->frameCount() - 1);
        if (onFinished) onFinished();
        return;
    }
    if (movie_->state() == QMovie::NotRunning) {
        lastFrame_ = -1;
        movie_->start();
    }
}

}  // namespace kit
