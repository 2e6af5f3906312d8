#pragma once

#include <QByteArray>
#include <QLabel>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QBuffer;
class QMovie;

namespace kit {

// GIF bytes shared by the views that show them. A loop count set here (0: without end) holds for every
// view showing the picture, over the view's own.
struct GifImage {
    QByteArray data;
    std::optional<int> loopCount;
};

// Plays an animated GIF a given number of times (0: until stopped), then rests on its last frame.
class GifView : public QLabel {
    Q_OBJECT
public:
    explicit GifView(QWidget* parent = nullptr);
    ~GifView() override;

    // A bundle resource (name.gif) or a file; false when it is no readable GIF.
    bool setGifNamed(const QString& name);
    bool setGifFile(const QString& path);
    // Shows a shared picture from its bytes; false when they are no GIF.
    bool setGifImage(std::shared_ptr<GifImage> image);

    void setLoopCount(int loops) { loopCount_ = loops; }
    int loopCount() const { return loopCount_; }
    int loopsCompleted() const { return loopsCompleted_; }

    void start();
    void stop();
    bool isPlaying() const;
    int frameCount() const;
    int currentFrame() const;

    // Called once each time the loops run out (not after stop()).
    std::function<void()> onFinished;

private:
    void frameShown(int frame);
    void loopEnded();
    bool adopt(std::unique_ptr<QMovie> movie);
    int loopsWanted() const;

    std::unique_ptr<QBuffer> buffer_;  // the bytes the movie reads while it shows a GifImage; outlives it
    std::unique_ptr<QMovie> movie_;
    std::shared_ptr<GifImage> image_;
    int loopCount_ = 0;
    int loopsCompleted_ = 0;
    int lastFrame_ = -1;
    bool playing_ = false;
};

}  // namespace kit
