/*
 * Builds and drives the Shredder's first screen. makeHome lays the widgets out under object names,
 * the constructor registers that layout with the shared builder, and loadView finds the same names
 * again and wires the two buttons. setView runs on each appearance and on updateView; it restyles
 * the texts and replays the animation. Start asks for files through the shared chooser, then
 * slides the tab container from screen 0 to screen 1 and hands the chosen URLs to the list
 * controller there once the slide ends.
 */
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderHomeViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/FeaturesControllers/FeatureLayoutParts.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderDoingViewController.h"
#include "Controller/FeaturesControllers/ToolKit/Shredder/ShredderScreenParts.h"
#include "Controller/FeaturesControllers/ToolKit/ToolHomeLook.h"
#include "Controller/OtherControllers/MaskViewController.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Util/GifOC/GifOC.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Builder.h"
#include "kit/FileChooser.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString kNib = QStringLiteral("ShredderHome");

QWidget* makeHome() {
    auto* root = new QWidget();
    root->setObjectName(kNib);
    root->resize(785, 535);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(16, 10, 16, 40);
    column->setSpacing(12);
    column->addLayout(shredderparts::titleBar(root, QStringLiteral("backButton")));
    // The stretches weigh 1 above and 2 below, so spare height splits one third over the content
    // and two thirds under it: with 300 pixels free, 100 go above the picture and 200 below the
    // button.
    column->addStretch(1);
    featureparts::addPicture(root, column, "contentImageView", 120);
    auto* heading = shredderparts::label(root, QStringLiteral("contentTitle"));
    heading->setMinimumHeight(32);
    column->addWidget(heading);
    auto* description = shredderparts::label(root, QStringLiteral("contentDescription"));
    description->setMinimumHeight(22);
    column->addWidget(description);
    column->addSpacing(16);
    auto* start = new StartButton(root);
    start->setObjectName(QStringLiteral("startButton"));
    start->setFixedSize(200, 48);
    column->addWidget(start, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return root;
}

}  // namespace

ShredderHomeViewController::ShredderHomeViewController(QObject* parent) : SuperViewController(parent) {
    // The builder is shared, so only the first instance registers the layout and later ones reuse
    // the entry.
    if (!kit::Builder::shared().hasView(kNib)) kit::Builder::shared().registerView(kNib, makeHome);
    setNibName(kNib);
}

void ShredderHomeViewController::loadView() {
    SuperViewController::loadView();
    QWidget* root = view();
    backButton = kit::findOutlet<kit::Button>(root, QStringLiteral("backButton"));
    titleLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("titleLabel"));
    contentImageView = kit::findOutlet<kit::GifView>(root, QStringLiteral("contentImageView"));
    contentTitle = kit::findOutlet<kit::TextField>(root, QStringLiteral("contentTitle"));
    contentDescription = kit::findOutlet<kit::TextField>(root, QStringLiteral("contentDescription"));
    startButton = kit::findOutlet<StartButton>(root, QStringLiteral("startButton"));
    if (backButton) connect(backButton, &QAbstractButton::clicked, this, [this] { backAction(); });
    if (startButton) connect(startButton, &QAbstractButton::clicked, this, [this] { startAction(); });
}

FeaturesTabViewController* ShredderHomeViewController::tabController() {
    // The parent is looked up once and kept. A parent that is not a tab controller is kept as a
    // null pointer, so every later call returns null.
    if (!tabController_) tabController_ = qobject_cast<FeaturesTabViewController*>(parentViewController());
    return *tabController_;
}

ShredderDoingViewController* ShredderHomeViewController::doingController() {
    if (!doingController_) {
        FeaturesTabViewController* tabs = qobject_cast<FeaturesTabViewController*>(parentViewController());
        const auto& children = tabs ? tabs->childViewControllers() : std::vector<kit::ViewController*>{};
        // Index 1 is the list screen, in the order the Shredder container adds its screens. With
        // no tab parent or fewer than two children, a null pointer is cached.
        doingController_ = children.size() > 1 ? qobject_cast<ShredderDoingViewController*>(children[1]) : nullptr;
    }
    return *doingController_;
}

void ShredderHomeViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    setView();
}

void ShredderHomeViewController::updateView() {
    setView();
}

std::shared_ptr<kit::GifImage> ShredderHomeViewController::animation(int loopCount) {
    // Any mode other than "Light" takes the dark animation.
    const bool light = UIInfo::defaults().mode() == QLatin1String("Light");
    const auto path =
        platform::foundation::Bundle::main().resourcePath(light ? "ShredderGif" : "ShredderGif_Dark", "gif");
    // A missing resource or a file that cannot be opened gives null, and setView then leaves the
    // picture as it was.
    if (!path) return nullptr;
    QFile file(QString::fromStdString(*path));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    auto image = std::make_shared<kit::GifImage>();
    image->data = file.readAll();
    return GifOC(image).changeLoopCount(loopCount);
}

void ShredderHomeViewController::setView() {
    if (startButton) startButton->setTitle(LocalizationInfo::valueOf(QStringLiteral("Select Files")));
    toolhome::style({view(), backButton, titleLabel, contentTitle, contentDescription, startButton},
                    QStringLiteral("Shredder"), QStringLiteral("Erase unwanted files and folders with secure removal"));
    if (contentImageView) {
        // The animation starts only when one was loaded and the view accepted it. Because setView
        // runs on every appearance, the picture restarts each time the screen shows.
        if (auto image = animation(1); image && contentImageView->setGifImage(image)) contentImageView->start();
    }
}

void ShredderHomeViewController::backAction() {
    // Closes the tool through the overlay host found for this controller; when none is found,
    // nothing happens.
    if (auto* host = MaskViewController::hostOf(this)) host->hideMask();
}

void ShredderHomeViewController::chooseFiles(QWidget* window,
                                             std::function<void(std::vector<platform::foundation::URL>)> done) {
    kit::FileChooserOptions options;
    options.canChooseFiles = true;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = true;
    options.window = window;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop is the starting folder only when it resolves to an existing directory; otherwise
    // the chooser keeps its own default.
    if (!desktop.isEmpty() && QDir(desktop).exists()) options.directory = desktop;
    kit::FileChooser::shared().choose(options, [done = std::move(done)](const QStringList& paths) {
        // An empty list, as on cancel, ends here, so done is never called with no items.
        if (paths.isEmpty()) return;
        std::vector<platform::foundation::URL> urls;
        for (const QString& path : paths) {
            // Names need not be UTF-8: the file system's own bytes make the URL.
            urls.push_back(platform::foundation::URL::fileURL(QFile::encodeName(path).toStdString()));
        }
        done(std::move(urls));
    });
}

void ShredderHomeViewController::startAction() {
    LOG_INFO("scanStart: Shredder");
    if (auto service = AppDelegate::sessionService) service->addEvent(app::SessionEvent("Shredder:AddFiles", "MainView"));
    QWidget* window = view()->window();
    // A view that is its own window is not embedded in a host window, so the chooser has nothing
    // to be modal to and Start does nothing.
    if (window == view()) return;
    // The guarded pointer lets each later step stop if the screen was destroyed while the chooser
    // or the slide was still running.
    QPointer<ShredderHomeViewController> self(this);
    chooseFiles(window, [self](std::vector<platform::foundation::URL> urls) {
        // The rest runs later on the main queue, after the chooser's callback has returned.
        platform::dispatch::mainQueue()->async([self, urls = std::move(urls)] {
            if (!self) return;
            if (auto service = AppDelegate::sessionService) service->addEvent(app::SessionEvent("Shredder:Start"));
            FeaturesTabViewController* tabs = self->tabController();
            if (!tabs) return;
            // Slides from Home (0) to the list (1). The URLs reach the list controller through
            // scanSettingFiles only after the slide completes.
            tabs->transitionView(0, 1, [self, urls](int) {
                if (!self) return;
                if (ShredderDoingViewController* doing = self->doingController()) doing->scanSettingFiles(urls);
            });
        });
    });
}
