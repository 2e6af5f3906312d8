#pragma once

#include <QLabel>
#include <QPointer>

#include <functional>
#include <memory>

class QMovie;

namespace kit {

// Plays an animated GIF a given number of times (0: until stopped), then rests on its last frame.
class GifView : public QLabel {
    Q_OBJECT
public:
    explicit GifView(QWidget* parent = nullptr);
    ~GifView() override;

    // A bundle resource (name.gif) or a file; false when it is no readable GIF.
    bool setGifNamed(const QString& name);
    bool setGifFile(const QString& path);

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

    std::unique_ptr<QMovie> movie_;
    int loopCount_ = 0;
    int loopsCompleted_ = 0;
    int lastFrame_ = -1;
    bool playing_ = false;
};

}  // namespace kit
