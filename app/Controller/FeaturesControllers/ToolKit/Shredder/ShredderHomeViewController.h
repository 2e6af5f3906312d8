#pragma once

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "Controller/SuperControllers/SuperViewController.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "View/StartButton.h"
#include "kit/Button.h"
#include "kit/GifView.h"
#include "kit/TextField.h"
#include "platform/foundation/URL.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ShredderDoingViewController;

// The Shredder's first screen: the tool's picture and description, "Select Files" to pick files and
// folders (which slides to the list with a new shred list), and Back, which closes the tool through the
// overlay host three parents up. Main thread only.
class ShredderHomeViewController : public SuperViewController, public SwitchThemeDelegate, public LocalizationDelegate {
    Q_OBJECT
public:
    explicit ShredderHomeViewController(QObject* parent = nullptr);

    QPointer<kit::Button> backButton;
    QPointer<kit::TextField> titleLabel;
    QPointer<kit::GifView> contentImageView;
    QPointer<kit::TextField> contentTitle;
    QPointer<kit::TextField> contentDescription;
    QPointer<StartButton> startButton;

    FeaturesTabViewController* tabController();
    ShredderDoingViewController* doingController();

    void loadView() override;
    void viewWillAppear() override;
    virtual void setView();
    void updateView() override;
    virtual void backAction();
    virtual void startAction();

    // Asks for files and folders (several at once), window-modal on `window`, starting in the desktop
    // folder; `done` gets the chosen items' URLs in order, and is not called on cancel.
    static void chooseFiles(QWidget* window, std::function<void(std::vector<platform::foundation::URL>)> done);
    // The tool's animation for the look of the moment (loop count as given).
    static std::shared_ptr<kit::GifImage> animation(int loopCount);

private:
    std::optional<QPointer<FeaturesTabViewController>> tabController_;
    std::optional<QPointer<ShredderDoingViewController>> doingController_;
};
