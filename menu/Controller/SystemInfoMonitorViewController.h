#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "Controller/SuperControllers/SuperViewController.h"
#include "Service/SystemStatus/BatteryInfo.h"
#include "Service/SystemStatus/SystemInfo.h"
#include "Util/NetworkUtil.h"
#include "View/BoostRamButton.h"
#include "View/CustomProcessBar.h"
#include "View/ImageHoverButton.h"
#include "View/LineView.h"
#include "kit/Button.h"
#include "kit/TextField.h"

namespace menu {

// Bundle identifier of the main application; the stop signal's object carries the same text.
inline constexpr const char* mainAppIdentifier = "com.kelvra.KelvraZadiror";
inline constexpr const char* mainAppName = "Kelvra Virezar";

// The tray popover's content: live processor, storage, memory, battery and network figures, and
// buttons that open the main application. Built from the builder entry "SystemInfoMonitor".
// Figures refresh only while the view is shown. Main thread only.
class SystemInfoMonitorViewController : public SuperViewController {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "SystemInfoMonitor";

    // `root` is where /proc and /sys are read (tests use fixture trees).
    explicit SystemInfoMonitorViewController(const QString& nibName = QString::fromLatin1(nibIdentifier),
                                             std::filesystem::path root = "/", QObject* parent = nullptr);
    ~SystemInfoMonitorViewController() override;

    QPointer<kit::TextField> titleLabel;
    QPointer<LineView> lineBox;
    QPointer<kit::TextField> cpuLabel, cpuUsedLabel, cpuFreeLabel;
    QPointer<CustomProcessBar> cpuUsageBar;
    QPointer<kit::TextField> storageLabel, storageUsedLabel, storageFreeLabel;
    QPointer<CustomProcessBar> storageUsageBar;
    QPointer<kit::TextField> batteryLabel, batteryUsedLabel, batteryFreeLabel;
    QPointer<CustomProcessBar> batteryUsageBar;
    QPointer<kit::TextField> ramLabel, ramUsedLabel, ramFreeLabel;
    QPointer<CustomProcessBar> ramUsageBar;
    QPointer<kit::Button> scanButton;
    QPointer<kit::TextField> networkReceiveLabel, networkSentLabel;
    QPointer<BoostRamButton> boostRamButton;
    QPointer<ImageHoverButton> closeButton;

    bool isDark = true;
    QPointer<QTimer> timer;
    app::System system;
    app::Battery battery;
    QString fileName;

    // Refresh interval of the figures while shown.
    std::chrono::milliseconds refreshInterval{2000};

    virtual void initData();
    virtual void setText();
    using kit::ViewController::setView;
    virtual void setView();
    virtual void homeButtonAction();
    virtual void scanButtonAction();
    virtual void boostRamAction(BoostRamButton* sender);
    virtual void closeAction();
    virtual void getSystemInfo();
    virtual void networkMonitorHandler(double download, const std::string& downloadText, double upload,
                                       const std::string& uploadText);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    // "kelvra" for the main application's own file name, "tarnivox" for any other.
    static QString urlScheme(const QString& fileName);
    // Where usage rows go instead of the configured endpoint, when not empty (tests).
    static inline std::string usageEndpointOverride;
    // The usage row of an event as it would be sent now.
    app::NetworkUtil::Row usageRecord(const std::string& event) const;
    // Registers the builder entry (done by the constructor; harmless twice).
    static void registerNib();

signals:
    // A usage row left for the endpoint.
    void usageEventSent(const QString& event);

private:
    void sendToParse(const std::string& event);
    void openMainApplication(const QString& text, const QString& errorText, const char* event, bool eventFirst);

    std::filesystem::path root_;
    bool batteryFailureLogged_ = false;  // once per show
    // Guards the queued network block against a controller already gone.
    std::shared_ptr<SystemInfoMonitorViewController*> self_;
};

}  // namespace menu
