#pragma once

#include "kit/ViewController.h"

#include <QPointer>

class FeaturesTabViewController;

// The similar-image tool's container: a tab container with Home (0), the review screen (1) and Done
// (2). The toolkit page makes it once from the builder entry "SimilarImage" and shows it in its
// overlay, which recognises it by this class's name. Main thread only.
class SimilarImageViewController : public kit::ViewController {
    Q_OBJECT
public:
    static constexpr const char* identifier = "SimilarImage";

    explicit SimilarImageViewController(QObject* parent = nullptr);

    // Set each time the view is about to appear: the first child when it is a tab container.
    QPointer<FeaturesTabViewController> tabViewController;

    void viewWillAppear() override;

    // Registers the controller "SimilarImage" (harmless twice).
    static void registerController();
    // The container with its tab container and three screens.
    static SimilarImageViewController* instantiate();
    // Slide length of the made containers' tab controllers.
    static inline int transitionDurationMs = 250;
};
