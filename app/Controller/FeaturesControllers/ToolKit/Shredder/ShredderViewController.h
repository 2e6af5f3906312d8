#pragma once

#include "Controller/FeaturesControllers/FeaturesTabViewController.h"
#include "kit/ViewController.h"

#include <QPointer>

// The Shredder tool's container: its first child is the Home (0), list (1) and done (2) screens' tab
// container, taken again each time the container is about to show. Made from the builder entry
// "Shredder"; the toolkit page hosts it over the main window. Main thread only.
class ShredderViewController : public kit::ViewController {
    Q_OBJECT
public:
    static constexpr const char* identifier = "Shredder";

    explicit ShredderViewController(QObject* parent = nullptr);

    QPointer<FeaturesTabViewController> tabViewController;

    void loadView() override;
    void viewWillAppear() override;

    // Registers "Shredder" (the container with its three screens) and the list's row layout.
    static void registerController();
    // Slide length of the made containers' tab controllers.
    static inline int transitionDurationMs = 250;
};
