/*
 * Runs the overlay host's show and close cycle as a four-phase state machine. viewWillAppear()
 * rebuilds the mask and panel and enters Growing. The grow callback moves to Shown and embeds the
 * tool. hideMask() moves to Closing and starts the shrink, and the dismiss callback returns to
 * Hidden and tears everything down. Callbacks capture a QPointer to the host, so they do nothing
 * once the host is deleted. A close asked during Growing is stored in closeRequested_ and replayed
 * once the tool is in.
 */
#include "Controller/OtherControllers/MaskViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "View/Window/ToolOverlayWindow.h"
#include "kit/Builder.h"

#include <QGridLayout>
#include <QVBoxLayout>

MaskViewController::MaskViewController(QObject* parent) : kit::ViewController(parent) {}

void MaskViewController::registerController() {
    auto& builder = kit::Builder::shared();
    if (!builder.hasController(QString::fromLatin1(identifier))) {
        builder.registerController(QString::fromLatin1(identifier), [] { return new MaskViewController(); });
    }
}

// A grid with zero margins lets the mask fill the host from edge to edge in its single cell.
void MaskViewController::loadView() {
    auto* host = new QWidget();
    host->setObjectName(QString::fromLatin1(identifier));
    auto* layout = new QGridLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    setView(host);
}

// The match is a substring test on the runtime class name, so a subclass whose name contains one
// of these words matches too. A null or unknown controller gives an empty word, and hideMask()
// then records just ":Close".
QString MaskViewController::toolWord(const kit::ViewController* controller) {
    const QString className = controller ? QString::fromLatin1(controller->metaObject()->className()) : QString();
    if (className.contains(QLatin1String("ExtensionViewController"))) return QStringLiteral("Extension");
    if (className.contains(QLatin1String("ShredderViewController"))) return QStringLiteral("Shredder");
    if (className.contains(QLatin1String("SimilarImageViewController"))) return QStringLiteral("SimilarImageFinder");
    return {};
}

void MaskViewController::viewWillAppear() {
    kit::ViewController::viewWillAppear();
    QWidget* host = view();
    if (auto* overlay = qobject_cast<ToolOverlayWindow*>(host->parentWidget())) {
        // The overlay takes the parent window's own rect, whose origin is (0, 0), or an empty rect
        // when the parent is gone.
        overlay->setGeometry(parentWindow ? parentWindow->rect() : QRect());
    }
    host->setGeometry(parentViewRect);

    // A showing that begins while the last one is still closing starts from a clean host.
    if (mask_) mask_->deleteLater();
    if (animateView) animateView->deleteLater();

    // The new mask is built from the host's current rect and clicking it asks the host to close.
    auto* mask = new MaskView(host->rect(), host);
    mask->clickedAction = [this] { hideMask(); };
    static_cast<QGridLayout*>(host->layout())->addWidget(mask, 0, 0);
    mask->show();
    mask->raise();
    mask_ = mask;

    auto* panel = new AnimateView();
    panel->initProperties(mask, QColor(Qt::white), 8, AnimateView::Insets{75, 175, 30, 20});
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    animateView = panel;
    // Both are reset for each showing, so a close deferred in an earlier showing cannot carry
    // over.
    phase_ = Phase::Growing;
    closeRequested_ = false;
    QPointer<MaskViewController> self(this);
    panel->show([self] {
        if (self) self->animateViewShowComplete();
    });
}

void MaskViewController::animateViewShowComplete() {
    // A callback arriving after the phase has moved on, for example after a new showing began, is
    // ignored.
    if (phase_ != Phase::Growing) return;
    phase_ = Phase::Shown;
    if (insideViewController && animateView) {
        // The tool joins the host's children and the panel only once the panel is fully grown, so
        // it never shows mid-animation.
        addChildViewController(insideViewController);
        QWidget* tool = insideViewController->view();
        tool->setParent(animateView);
        animateView->layout()->addWidget(tool);
        tool->show();
    }
    if (closeRequested_) {
        closeRequested_ = false;
        hideMask();
    }
}

// Example: Home → tab container → tool container → host. A missing parent at any step, or a third
// parent that is not a MaskViewController, gives null.
MaskViewController* MaskViewController::hostOf(const kit::ViewController* home) {
    kit::ViewController* tabs = home ? home->parentViewController() : nullptr;
    kit::ViewController* container = tabs ? tabs->parentViewController() : nullptr;
    return container ? qobject_cast<MaskViewController*>(container->parentViewController()) : nullptr;
}

void MaskViewController::hideMask() {
    if (phase_ == Phase::Growing) {
        closeRequested_ = true;
        return;
    }
    // Hidden and Closing ignore the request, so repeated clicks on the mask close the panel once.
    if (phase_ != Phase::Shown) return;
    // The close event is recorded before any animation, even when there is no panel to shrink.
    if (auto service = AppDelegate::sessionService) {
        service->addEvent(app::SessionEvent((toolWord(insideViewController) + QStringLiteral(":Close")).toStdString()));
    }
    // Without a panel there is nothing to shrink, so the host goes straight to Hidden.
    if (!animateView) {
        phase_ = Phase::Hidden;
        return;
    }
    phase_ = Phase::Closing;
    QPointer<MaskViewController> self(this);
    animateView->dismiss([self] {
        if (self) self->animateViewDismissComplete();
    });
}

void MaskViewController::animateViewDismissComplete() {
    phase_ = Phase::Hidden;
    if (insideViewController) {
        // Setting the tool's parent to null keeps the panel's deferred deletion from deleting the
        // tool's widget along with it.
        if (QWidget* tool = insideViewController->view()) {
            tool->hide();
            tool->setParent(nullptr);
        }
        insideViewController->removeFromParentViewController();
    }
    // The panel and the mask have left the host; nothing shows them again.
    if (animateView) animateView->deleteLater();
    if (mask_) mask_->deleteLater();
    // An overlay window is ordered out, while a host placed anywhere else hands the focus back to
    // the parent window.
    if (auto* overlay = qobject_cast<ToolOverlayWindow*>(view()->parentWidget())) {
        overlay->orderOut();
    } else if (parentWindow) {
        parentWindow->activateWindow();
    }
}
