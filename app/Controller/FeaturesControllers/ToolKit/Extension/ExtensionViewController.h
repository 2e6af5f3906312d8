#pragma once

#include "kit/ViewController.h"

#include <QPointer>

class FeaturesTabViewController;

// The extensions tool's container: a tab container with the Home screen (0) and the review screen (1).
// The toolkit page makes it once from the builder entry "Extension" and shows it in its overlay, which
// it finds by this class's name. Main thread only.
class ExtensionViewController : public kit::ViewController {
    Q_OBJECT
public:
    static constexpr const char* sceneIdentifier = "Extension";

    explicit ExtensionViewController(QObject* parent = nullptr);

    // Set each time the view is about to appear: the first child when it is a tab container.
    QPointer<FeaturesTabViewController> tabViewController;

    void viewWillAppear() override;

    // Registers the controller "Extension" (once).
    static void registerScene();
    // The container with its tab container, Home and review screens.
    static ExtensionViewController* instantiate();
};
