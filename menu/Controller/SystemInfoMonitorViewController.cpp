/*
 * Runs the tray popover of live system figures. makeMonitorView() builds the fixed 300×400 widget
 * tree that registerNib() registers with the builder. loadView() then finds its named children as
 * outlets and connects the buttons. viewWillAppear() starts a refresh timer and the shared network
 * sampler, fills the static captions and resets the styles. Every tick, getSystemInfo() reads CPU,
 * storage, RAM and battery figures into the labels and bars, and the sampler's rates reach the
 * network labels through the main queue. A shared pointer to this controller is cleared in the
 * destructor so that late callbacks find it gone. The buttons open the main application by URL and
 * report usage events.
 */
#include "Controller/SystemInfoMonitorViewController.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <QUrl>
#include <QWidget>

#include <cstdio>

#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Service/SystemStatus/NetworkDetectService.h"
#include "Service/SystemStatus/VolumeInfo.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/NetworkUtil.h"
#include "Util/SettingInfo.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Builder.h"
#include "kit/UrlOpener.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/MachineIdentifier.h"

namespace menu {

namespace {

using kit::TextAlignment;

// Every caption and value is a read-only, unselectable, borderless field, 18 px tall unless given
// otherwise.
kit::TextField* label(QWidget* parent, const char* name, int x, int y, int w, int h = 18) {
    auto* field = new kit::TextField(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(x, y, w, h);
    field->setEditable(false);
    field->setSelectable(false);
    field->setBordered(false);
    return field;
}

// Every bar spans x 20 to 280 and is 6 px tall; only its vertical position varies.
CustomProcessBar* bar(QWidget* parent, const char* name, int y) {
    auto* b = new CustomProcessBar(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(20, y, 260, 6);
    return b;
}

// The popover's layout: a title, four figure groups (caption, bar, used and free values), the scan
// button, the network rates and the close button.
QWidget* makeMonitorView() {
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("SystemInfoMonitor"));
    view->setFixedSize(300, 400);

    label(view, "titleLabel", 40, 14, 220, 22);
    auto* close = new ImageHoverButton(view);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setGeometry(268, 12, 20, 20);
    auto* line = new LineView(view);
    line->setObjectName(QStringLiteral("lineBox"));
    line->setGeometry(0, 44, 300, 1);
    // The logo is the control that opens the main application.
    auto* home = new kit::Button(view);
    home->setObjectName(QStringLiteral("homeButton"));
    home->setGeometry(12, 12, 22, 22);
    home->setImage(kit::Image::named(QStringLiteral("HelperLogo")));
    home->setImagePosition(kit::ImagePosition::ImageOnly);

    struct Group {
        const char *caption, *bar, *used, *free;
    };
    const Group groups[] = {{"cpuLabel", "cpuUsageBar", "cpuUsedLabel", "cpuFreeLabel"},
                            {"storageLabel", "storageUsageBar", "storageUsedLabel", "storageFreeLabel"},
                            {"batteryLabel", "batteryUsageBar", "batteryUsedLabel", "batteryFreeLabel"},
                            {"ramLabel", "ramUsageBar", "ramUsedLabel", "ramFreeLabel"}};
    // Groups start at y 56 and step by 64 px: caption at y, bar at y+22, values at y+32. After
    // four groups y is 312, so the rates sit at 316 and the buttons at 344, ending at 376 inside
    // the 400 px view.
    int y = 56;
    for (const Group& group : groups) {
        label(view, group.caption, 20, y, 260);
        bar(view, group.bar, y + 22);
        label(view, group.used, 20, y + 32, 130);
        label(view, group.free, 150, y + 32, 130);
        y += 64;
    }
    label(view, "networkReceiveLabel", 20, y + 4, 130);
    label(view, "networkSentLabel", 150, y + 4, 130);

    auto* scan = new kit::Button(view);
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setGeometry(70, y + 32, 160, 32);
    auto* boost = new BoostRamButton(view);
    boost->setObjectName(QStringLiteral("boostRamButton"));
    // Shares the scan button's rectangle; setView() hides it.
    boost->setGeometry(70, y + 32, 160, 32);
    return view;
}

template <class T>
void connectOutlet(QPointer<T>& outlet, QWidget* root, const char* name) {
    // A name that is not found leaves the outlet null, and the code below checks each outlet
    // before using it.
    outlet = kit::findOutlet<T>(root, QString::fromLatin1(name));
}

// share(30, 120) is 0.25, and share(3, 0) is 0 instead of a division by zero.
double share(double part, double whole) { return whole > 0 ? part / whole : 0.0; }

std::string shortVersionOr(const platform::foundation::Bundle& bundle, const char* fallback) {
    const auto version = bundle.infoString("CFBundleShortVersionString");
    // A bundle without the key gives the fallback text.
    return version ? *version : fallback;
}

// percentText(37.4) gives "37%", and gigabyteText(7.26) gives "7.3 GB".
QString percentText(double value) { return QString::asprintf("%.0f", value) + QLatin1Char('%'); }
QString gigabyteText(double value) { return QString::asprintf("%.1f", value) + QStringLiteral(" GB"); }

}  // namespace

void SystemInfoMonitorViewController::registerNib() {
    // Registered once per process, however many controllers are made.
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeMonitorView);
    }
}

SystemInfoMonitorViewController::SystemInfoMonitorViewController(const QString& nibName, std::filesystem::path root,
                                                                 QObject* parent)
    : SuperViewController(parent),
      system(root),
      battery(root),
      root_(std::move(root)),
      self_(std::make_shared<SystemInfoMonitorViewController*>(this)) {
    registerNib();
    setNibName(nibName);
}

// Clearing *self_ makes any pending sampler callback or queued label update return without
// touching this object.
SystemInfoMonitorViewController::~SystemInfoMonitorViewController() {
    *self_ = nullptr;
    // Gone while shown: the shared sampler must not keep ticking for nobody.
    if (timer && timer->isActive()) app::NetworkDetectService::stop();
}

void SystemInfoMonitorViewController::loadView() {
    // The outlets are looked up only after the base class has made view(), the tree they are
    // searched in.
    SuperViewController::loadView();
    QWidget* root = view();
    connectOutlet(titleLabel, root, "titleLabel");
    connectOutlet(lineBox, root, "lineBox");
    connectOutlet(cpuLabel, root, "cpuLabel");
    connectOutlet(cpuUsedLabel, root, "cpuUsedLabel");
    connectOutlet(cpuFreeLabel, root, "cpuFreeLabel");
    connectOutlet(cpuUsageBar, root, "cpuUsageBar");
    connectOutlet(storageLabel, root, "storageLabel");
    connectOutlet(storageUsedLabel, root, "storageUsedLabel");
    connectOutlet(storageFreeLabel, root, "storageFreeLabel");
    connectOutlet(storageUsageBar, root, "storageUsageBar");
    connectOutlet(batteryLabel, root, "batteryLabel");
    connectOutlet(batteryUsedLabel, root, "batteryUsedLabel");
    connectOutlet(batteryFreeLabel, root, "batteryFreeLabel");
    connectOutlet(batteryUsageBar, root, "batteryUsageBar");
    connectOutlet(ramLabel, root, "ramLabel");
    connectOutlet(ramUsedLabel, root, "ramUsedLabel");
    connectOutlet(ramFreeLabel, root, "ramFreeLabel");
    connectOutlet(ramUsageBar, root, "ramUsageBar");
    connectOutlet(scanButton, root, "scanButton");
    connectOutlet(networkReceiveLabel, root, "networkReceiveLabel");
    connectOutlet(networkSentLabel, root, "networkSentLabel");
    connectOutlet(boostRamButton, root, "boostRamButton");
    connectOutlet(closeButton, root, "closeButton");

    if (auto* home = kit::findOutlet<kit::Button>(root, QStringLiteral("homeButton"))) {
        // The home button is not kept as an outlet; it is only connected here.
        connect(home, &QAbstractButton::clicked, this, [this] { homeButtonAction(); });
    }
    if (scanButton) connect(scanButton, &QAbstractButton::clicked, this, [this] { scanButtonAction(); });
    if (boostRamButton) {
        connect(boostRamButton, &QAbstractButton::clicked, this, [this] { boostRamAction(boostRamButton); });
    }
    if (closeButton) connect(closeButton, &QAbstractButton::clicked, this, [this] { closeAction(); });
}

void SystemInfoMonitorViewController::viewDidLoad() { SuperViewController::viewDidLoad(); }

void SystemInfoMonitorViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    // Reset on every show, so each opening logs at most one battery failure.
    batteryFailureLogged_ = false;
    // The order matters: initData() starts the timer and sampler, setText() fills the captions,
    // and setView() styles everything and empties the value labels. The first figures arrive with
    // the first tick.
    initData();
    setText();
    isDark = isDarkMode();
    setView();
    // Every opening is reported as a usage event.
    sendToParse("Helper:Open");
}

void SystemInfoMonitorViewController::viewWillDisappear() {
    SuperViewController::viewWillDisappear();
    if (timer) timer->stop();
    // The sampler is shared, so it is stopped on every hide; the next show starts it again.
    app::NetworkDetectService::stop();
}

void SystemInfoMonitorViewController::initData() {
    // A show without a hide in between (the window closed by a button) must not leave a second
    // timer running.
    if (timer) {
        timer->stop();
        // The old timer is stopped at once so it fires no more, and the event loop frees it later.
        timer->deleteLater();
    }
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SystemInfoMonitorViewController::getSystemInfo);
    timer->start(refreshInterval);

    // The sampler calls the handler before start() returns; the handler only queues its work, so
    // the labels are written after setView() has emptied them.
    app::NetworkDetectService::start([self = self_](double download, const std::string& downloadText, double upload,
                                                    const std::string& uploadText) {
        // The callback holds the shared pointer, not this, so a sample delivered after destruction
        // does nothing.
        if (*self) (*self)->networkMonitorHandler(download, downloadText, upload, uploadText);
    });

    // fileName chooses the URL scheme in urlScheme(). Without a "File Name" entry it keeps its
    // previous value.
    if (auto name = platform::foundation::Bundle::main().infoString("File Name")) {
        fileName = QString::fromStdString(*name);
    }
}

void SystemInfoMonitorViewController::setText() {
    const auto volume = app::VolumeInfo::getMainVolume();
    // Storage caption: the total capacity as formatted bytes, or empty when no main volume is
    // found.
    if (storageLabel) {
        storageLabel->setStringValue(volume ? QString::fromStdString(platform::foundation::formatByteCount(volume->capacity()))
                                            : QString());
    }
    if (batteryLabel) batteryLabel->setStringValue(LocalizationInfo::valueOf(QStringLiteral("Cycles")));
    if (ramLabel) {
        // Truncated to whole gigabytes: 15.6 installed gives "15 GB".
        const auto installed = static_cast<long long>(app::System::physicalMemory(app::System::Unit::Gigabyte, root_));
        ramLabel->setStringValue(QString::number(installed) + QStringLiteral(" GB"));
    }
}

void SystemInfoMonitorViewController::setView() {
    UIInfo& styles = UIInfo::defaults();
    UIUtil& util = UIUtil::instance();
    // isDark was read just before this call in viewWillAppear().
    styles.setMode(isDark ? QStringLiteral("Dark") : QStringLiteral("Light"));
    util.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));

    if (titleLabel) {
        titleLabel->setStringValue(LocalizationInfo::valueOf(QStringLiteral("System Status")));
        titleLabel->setAttributedStringValue(util.getAttributedString(
            titleLabel->stringValue(), QStringLiteral("Font#14"), QStringLiteral("MainTextColor"), TextAlignment::Center));
    }

    struct Group {
        kit::TextField* caption;
        CustomProcessBar* bar;
        kit::TextField* used;
        kit::TextField* free;
        const char* colour;
    };
    const Group groups[] = {{cpuLabel, cpuUsageBar, cpuUsedLabel, cpuFreeLabel, "CpuColor"},
                            {storageLabel, storageUsageBar, storageUsedLabel, storageFreeLabel, "StorageColor"},
                            {batteryLabel, batteryUsageBar, batteryUsedLabel, batteryFreeLabel, "BatteryLifeColor"},
                            {ramLabel, ramUsageBar, ramUsedLabel, ramFreeLabel, "RamColor"}};
    for (const Group& group : groups) {
        const QString colour = QString::fromLatin1(group.colour);
        if (group.bar) {
            group.bar->initial(2.0, styles.nsColor(colour), styles.nsColor(QStringLiteral("ProcessBarBackgroundColor")));
        }
        // Only the CPU caption gets its text here. For example, 8 logical cores give "8 Cores"
        // (with the translated word). The other captions were set in setText().
        if (group.caption == cpuLabel && cpuLabel) {
            cpuLabel->setStringValue(QString::number(app::System::logicalCores(root_)) + QLatin1Char(' ') +
                                     LocalizationInfo::valueOf(QStringLiteral("Cores")));
        }
        // The caption's own text is read back and restyled in its group's colour.
        if (group.caption) {
            group.caption->setAttributedStringValue(util.getAttributedString(
                group.caption->stringValue(), QStringLiteral("Font#12"), colour, TextAlignment::Left));
        }
        // The values stay empty until the first tick fills them.
        if (group.used) group.used->setStringValue(QString());
        if (group.free) group.free->setStringValue(QString());
    }

    if (scanButton) {
        scanButton->setWantsLayer(true);
        if (auto layer = scanButton->layer()) {
            // A radius of 16 on a 32 px tall button rounds its ends fully.
            layer->setCornerRadius(16);
            layer->setBackgroundColor(styles.nsColor(QStringLiteral("MainTextHoverColor")));
            layer->setMasksToBounds(true);
        }
        scanButton->setAttributedTitle(util.getAttributedString(
            QStringLiteral("Vantor Scan"), styles.nsMyUI(QStringLiteral("Font#16"), QStringLiteral("WhiteColor")),
            TextAlignment::Center));
    }
    if (networkReceiveLabel) {
        networkReceiveLabel->setAttributedStringValue(util.getAttributedString(
            QString(), QStringLiteral("Font#12"), QStringLiteral("NetworkReceiveColor"), TextAlignment::Center));
    }
    if (networkSentLabel) {
        networkSentLabel->setAttributedStringValue(util.getAttributedString(
            QString(), QStringLiteral("Font#12"), QStringLiteral("NetworkSentColor"), TextAlignment::Center));
    }
    if (boostRamButton) {
        boostRamButton->initial(8.0);
        boostRamButton->setHidden(true);
    }
    if (closeButton) closeButton->initial(QStringLiteral("HelperClose"), QStringLiteral("HelperCloseHover"));
}

void SystemInfoMonitorViewController::getSystemInfo() {
    UIInfo& styles = UIInfo::defaults();
    UIUtil& util = UIUtil::instance();
    const MyUI normal = styles.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextColor"));
    const MyUI special = styles.nsMyUI(QStringLiteral("Font#12"), QStringLiteral("MainTextHoverColor"));
    const QString usedWord = LocalizationInfo::valueOf(QStringLiteral("Used"));
    const QString freeWord = LocalizationInfo::valueOf(QStringLiteral("Free"));
    const QString leftWord = LocalizationInfo::valueOf(QStringLiteral("Left"));
    const QString cyclesWord = LocalizationInfo::valueOf(QStringLiteral("Cycles"));

    // Both labels of a group get their texts first, then their colours, then the bar.
    auto showGroup = [&](kit::TextField* used, const QString& usedWord_, const QString& usedValue, kit::TextField* free,
                         const QString& freeWord_, const QString& freeValue, CustomProcessBar* barView, double fraction) {
        // For example "Used: 37%" and "Free: 62%", with the translated words.
        if (used) used->setStringValue(usedWord_ + QStringLiteral(": ") + usedValue);
        if (free) free->setStringValue(freeWord_ + QStringLiteral(": ") + freeValue);
        if (used) util.setDifferentColor(used, usedValue, normal, special);
        if (free) util.setDifferentColor(free, freeValue, normal, special);
        if (barView) barView->setPercentage(fraction);
    };

    const app::System::CPUUsage cpu = system.usageCPU();
    // Used CPU is system plus user time: 12 + 25.4 shows "37%" and fills the bar to 0.374.
    const double cpuUsed = cpu.system + cpu.user;
    showGroup(cpuUsedLabel, usedWord, percentText(cpuUsed), cpuFreeLabel, freeWord, percentText(cpu.idle), cpuUsageBar,
              cpuUsed / 100.0);

    // Read afresh at every tick, so space freed while the program runs shows.
    const auto volume = app::VolumeInfo::getMainVolume();
    const int64_t capacity = volume ? volume->capacity() : 0;
    const int64_t available = volume ? volume->available() : 0;
    // Without a main volume, capacity and available are both 0, so the text shows zero bytes and
    // share() leaves the bar empty.
    const int64_t usedBytes = capacity - available;
    // The storage caption is rewritten every tick with the current capacity.
    if (storageLabel) {
        storageLabel->setAttributedStringValue(
            util.getAttributedString(QString::fromStdString(platform::foundation::formatByteCount(capacity)),
                                     QStringLiteral("Font#12"), QStringLiteral("StorageColor"), TextAlignment::Left));
    }
    showGroup(storageUsedLabel, usedWord, QString::fromStdString(platform::foundation::formatByteCount(usedBytes)),
              storageFreeLabel, freeWord, QString::fromStdString(platform::foundation::formatByteCount(available)),
              storageUsageBar, share(static_cast<double>(usedBytes), static_cast<double>(capacity)));

    const app::System::MemoryUsage memory = app::System::memoryUsage(root_);
    // Used memory counts active, wired and compressed, while free counts free and inactive. The
    // bar is used over installed, so 6 of 16 gives 0.375.
    const double ramUsed = memory.active + memory.wired + memory.compressed;
    const double ramFree = memory.free + memory.inactive;
    const double installed = app::System::physicalMemory(app::System::Unit::Gigabyte, root_);
    showGroup(ramUsedLabel, usedWord, gigabyteText(ramUsed), ramFreeLabel, freeWord, gigabyteText(ramFree), ramUsageBar,
              share(ramUsed, installed));

    // open() answering 0 means the battery could be read.
    if (battery.open() == 0) {
        const int64_t cycles = battery.cycleCount();
        const int64_t maximum = battery.maxCapactiy();
        const int64_t current = battery.currentCapacity();
        // For example, maximum 5000 and current 4000 give "Used: 1000 mAh", "Left: 4000 mAh" and a
        // bar of 1 − 1000/5000 = 0.8.
        const int64_t used = maximum - current;
        if (batteryLabel) {
            batteryLabel->setAttributedStringValue(
                util.getAttributedString(cyclesWord + QLatin1Char(':') + QString::number(cycles), QStringLiteral("Font#12"),
                                         QStringLiteral("BatteryLifeColor"), TextAlignment::Left));
        }
        showGroup(batteryUsedLabel, usedWord, QString::number(used) + QStringLiteral(" mAh"), batteryFreeLabel, leftWord,
                  QString::number(current) + QStringLiteral(" mAh"), batteryUsageBar,
                  maximum > 0 ? 1.0 - static_cast<double>(used) / static_cast<double>(maximum) : 0.0);
        // Closed after each reading and opened again on the next tick.
        battery.close();
    } else {
        // Both programs share one small log file: a line every tick would rotate the main
        // application's lines away.
        if (!batteryFailureLogged_) {
            LOG_ERROR("Battery Status Monitor Fail");
            batteryFailureLogged_ = true;
        }
        if (batteryLabel) {
            batteryLabel->setAttributedStringValue(util.getAttributedString(
                cyclesWord + QStringLiteral(": N/A"), QStringLiteral("Font#12"), QStringLiteral("BatteryLifeColor"),
                TextAlignment::Left));
        }
        const QString na = QStringLiteral("N/A mAh");
        // On failure both values read "N/A mAh" and the bar is drawn full.
        showGroup(batteryUsedLabel, usedWord, na, batteryFreeLabel, leftWord, na, batteryUsageBar, 1.0);
    }
}

void SystemInfoMonitorViewController::networkMonitorHandler(double, const std::string& downloadText, double,
                                                            const std::string& uploadText) {
    // The texts are converted before queuing. The labels are then written on the main queue, only
    // while *self is still set.
    platform::dispatch::mainQueue()->async([self = self_, down = QString::fromStdString(downloadText),
                                            up = QString::fromStdString(uploadText)] {
        SystemInfoMonitorViewController* controller = *self;
        if (!controller) return;
        UIUtil& util = UIUtil::instance();
        if (controller->networkSentLabel) {
            controller->networkSentLabel->setAttributedStringValue(util.getAttributedString(
                up, QStringLiteral("Font#12"), QStringLiteral("NetworkSentColor"), TextAlignment::Center));
        }
        if (controller->networkReceiveLabel) {
            controller->networkReceiveLabel->setAttributedStringValue(util.getAttributedString(
                down, QStringLiteral("Font#12"), QStringLiteral("NetworkReceiveColor"), TextAlignment::Center));
        }
    });
}

QString SystemInfoMonitorViewController::urlScheme(const QString& fileName) {
    // fileName equal to mainAppName selects "kelvra". Any other name, including an empty one,
    // selects "tarnivox".
    return fileName == QLatin1String(mainAppName) ? QStringLiteral("kelvra") : QStringLiteral("tarnivox");
}

void SystemInfoMonitorViewController::openMainApplication(const QString& text, const QString& errorText,
                                                          const char* event, bool eventFirst) {
    // StrictMode rejects malformed text, and text without a scheme is refused as well. Only
    // errorText is logged then.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        LOG_ERROR("Wrong URL: {}", errorText.toStdString());
        return;
    }
    // eventFirst decides whether the usage event is sent before or after the open.
    if (eventFirst) sendToParse(event);
    kit::UrlOpener::shared().open(url);
    if (!eventFirst) sendToParse(event);
    // After an attempted open, the window that holds the popover is closed.
    if (isViewLoaded() && view()->window()) view()->window()->close();
}

void SystemInfoMonitorViewController::homeButtonAction() {
    const QString scheme = urlScheme(fileName);
    // Opens "<scheme>://" and reports the event before opening.
    openMainApplication(scheme + QStringLiteral("://"), scheme, "Helper:LaunchApp", true);
}

void SystemInfoMonitorViewController::scanButtonAction() {
    const QString text = urlScheme(fileName) + QStringLiteral("://run?vantorscan");
    // Opens "<scheme>://run?vantorscan" and reports the event after opening.
    openMainApplication(text, text, "Helper:RunVantorScan", false);
}

void SystemInfoMonitorViewController::boostRamAction(BoostRamButton* sender) {
    if (!sender) return;
    // Only changes the button's title to "Boosting".
    sender->setAttributedTitle(
        UIUtil::instance().getAttributedString(QStringLiteral("Boosting"), sender->fontStyle, TextAlignment::Center));
}

void SystemInfoMonitorViewController::closeAction() {
    LOG_INFO("Helper Terminate Safely");
    // Quits the whole helper program, not just the popover.
    QCoreApplication::quit();
}

app::NetworkUtil::Row SystemInfoMonitorViewController::usageRecord(const std::string& event) const {
    using platform::foundation::Bundle;
    // The tray sits at <main>.app/Contents/Library/LoginItems/<tray>.app.
    const Bundle main(
        (std::filesystem::path(Bundle::main().bundlePath()) / ".." / ".." / ".." / "..").lexically_normal().string());
    // The main bundle above climbs four levels: …/Main.app/Contents/Library/LoginItems/T.app gives
    // …/Main.app. The browser's version is read from its root-prefixed bundle, or "Unknown" when
    // absent.
    const Bundle browser(platform::foundation::KnownLocations::rootPrefixed("/Applications/Safari.app"));
    app::NetworkUtil::Row row;
    row["event"] = event;
    row["eventTime"] = app::SessionEvent::eventTimeText(std::chrono::system_clock::now());
    row["name"] = mainAppName;
    row["version"] = shortVersionOr(main, "Unknown");
    row["userID"] = platform::foundation::MachineIdentifier::current();
    row["device"] = app::System::model(root_);
    row["os"] = "Mac OSX";
    row["browserVersion"] = shortVersionOr(browser, "Unknown");
    row["osVersion"] = app::SessionService::osVersionText(app::System::uname().release);
    // The system time zone id, for example "Europe/Berlin".
    row["userArea"] = QTimeZone::systemTimeZoneId().toStdString();
    row["OperationType"] = "MacOS";
    return row;
}

void SystemInfoMonitorViewController::sendToParse(const std::string& event) {
    // A non-empty usageEndpointOverride replaces the configured "parse_link" setting.
    const std::string endpoint =
        usageEndpointOverride.empty() ? SettingInfo::getString("parse_link") : usageEndpointOverride;
    app::NetworkUtil::sendToParse(endpoint, "KcrEvent", SettingInfo::getString("parse_application_id"),
                             usageRecord(event), [event](const nlohmann::json& reply) {
                                 // When the reply callback runs, it prints the reply as JSON and
                                 // then the event name on stdout, flushed at once.
                                 std::printf("%s\n%s\n", reply.dump().c_str(), event.c_str());
                                 std::fflush(stdout);
                             });
    // Emitted right after the request is handed over, without waiting for any reply.
    emit usageEventSent(QString::fromStdString(event));
}

}  // namespace menu
