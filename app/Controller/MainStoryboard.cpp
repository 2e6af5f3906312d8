#include "Controller/MainStoryboard.h"

#include "View/Window/MainWindow.h"
#include "kit/Builder.h"

void registerMainStoryboard() {
    kit::Builder& builder = kit::Builder::shared();
    if (!builder.hasView(QStringLiteral("MainWindow"))) {
        builder.registerView(QStringLiteral("MainWindow"), [] {
            auto* window = new MainWindow(QRect(0, 0, 980, 640));
            window->setWindowTitle(QStringLiteral("Kelvra Virezar"));
            window->setMinimumSize(980, 640);
            return window;
        });
    }
}
