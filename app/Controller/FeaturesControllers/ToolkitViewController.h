#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "View/ToolKitPanel.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"

#include <QPointer>

class MaskViewController;

// The toolkit page of the sidebar ("Toolkit"): three cards, Shredder, Extensions and Similar Image
// Finder. A click on a card lays an overlay over the whole main window and hands the one overlay host
// the chosen tool's container (made on first use from its builder entry and kept), then records the
// tool's opening event. A tool nobody registered opens an empty container. Main thread only.
class ToolkitViewController : public SuperViewController, public SwitchThemeDelegate, public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* identifier = "Toolkit";

    explicit ToolkitViewController(QObject* parent = nullptr);

    QPointer<ToolKitPanel> shredderPanel;
    QPointer<kit::ImageView> shredderImage;
    QPointer<kit::TextField> shredderTitle;
    QPointer<kit::TextField> shredderDescription;
    QPointer<ToolKitPanel> extensionPanel;
    QPointer<kit::ImageView> extensionImage;
    QPointer<kit::TextField> extensionTitle;
    QPointer<kit::TextField> extensionDescription;
    QPointer<ToolKitPanel> similarPhotoPanel;
    QPointer<kit::ImageView> similarPhotoImage;
    QPointer<kit::TextField> similarPhotoTitle;
    QPointer<kit::TextField> similarPhotoDescription;
    QPointer<kit::TextField> toolKitTitle;
    QPointer<kit::TextField> toolKitDescription;

    MaskViewController* maskViewController();
    kit::ViewController* shredderViewController();
    kit::ViewController* extensionViewController();
    kit::ViewController* similarImageViewController();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    virtual void setText();
    virtual void setView();
    void updateView() override;

    // Opens the tool of `sender` over the window of the page.
    void panelClickedAction(ToolKitPanel* sender);

    // Registers the page ("Toolkit") and the overlay host ("MaskView") with the builder (harmless twice).
    static void registerController();

private:
    // The controller of builder entry `identifier`, made once and kept; an empty one when none is registered.
    kit::ViewController* tool(QPointer<kit::ViewController>& slot, const QString& identifier);

    QPointer<MaskViewController> maskViewController_;
    QPointer<kit::ViewController> shredderViewController_;
    QPointer<kit::ViewController> extensionViewController_;
    QPointer<kit::ViewController> similarImageViewController_;
};
