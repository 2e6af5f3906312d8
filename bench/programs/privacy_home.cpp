// privacy_home detect N   starts N idle processes of this user, then times the browser detection
//                         over the process table (best of 5) and prints "detect-ms<TAB>value".
// privacy_home scan       scans HOME through the privacy scan driver with the GUI loop running and a
//                         5 ms timer, and prints "scan-ms<TAB>value", "stall-ms<TAB>longest gap" and
//                         "gui-cpu-ms<TAB>CPU time of the GUI thread during the scan".
// privacy_home engine     the same with the engine's privacy scan called directly (its completion
//                         posted to the GUI thread), so the driver's own cost is the difference.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "BuildBundle.h"
#include "Service/ScanService/QVPrivacyScanService.h"
#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"
#include "engine/privacy/PrivacyScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"
#include "kit/MainQueuePump.h"
#include "kit/RunningApplication.h"

extern char** environ;

namespace {

struct Done : ScanServiceProtocol {
    void beforeScan() override {}
    void showPercent(double) override {}
    void scanDone(bool) override { QCoreApplication::quit(); }
};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

int detect(int count) {
    std::vector<pid_t> children;
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "600";
    char* argv[] = {sleepPath, seconds, nullptr};
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        if (posix_spawn(&pid, sleepPath, nullptr, nullptr, argv, environ) == 0) children.push_back(pid);
    }
    double best = 1e18;
    std::size_t found = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        found = kit::RunningApplication::scan(kit::RunningApplication::browserPrograms(), "/proc", ::getuid(), "").size();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    for (const pid_t pid : children) ::kill(pid, SIGTERM);
    for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);
    std::printf("processes\t%zu\nbrowsers\t%zu\ndetect-ms\t%.2f\n", children.size(), found, best);
    return 0;
}

// Runs `start` with the GUI loop going and a 5 ms timer until the loop is quit; prints the figures.
int timeScan(int argc, char** argv, const std::function<void()>& start, const std::function<long long()>& records) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kit::MainQueuePump::install();
    useBuildBundleWhenOutside();
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    QElapsedTimer total;
    double cpuStart = 0;
    QTimer::singleShot(0, [&] {
        gap.start();
        ticker.start();
        cpuStart = threadCpuMs();
        total.start();
        start();
    });
    application.exec();
    const qint64 elapsed = total.elapsed();
    const double cpu = threadCpuMs() - cpuStart;
    longest = std::max(longest, gap.elapsed());
    std::printf("records\t%lld\nscan-ms\t%lld\nstall-ms\t%lld\ngui-cpu-ms\t%.1f\n", records(),
                static_cast<long long>(elapsed), static_cast<long long>(longest), cpu);
    std::fflush(stdout);
    // The process end releases the tree at once.
    std::_Exit(0);
}

int scan(int argc, char** argv) {
    Done done;
    auto& driver = QVPrivacyScanService::shared();
    return timeScan(
        argc, argv,
        [&] {
            driver.setScanDelegate(&done);
            driver.start();
        },
        [&] { return static_cast<long long>(driver.scanedTotalAmount); });
}

int engine(int argc, char** argv) {
    kelvra::FeatureInformationPtr record;
    auto dispatch = std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    long long total = 0;
    return timeScan(
        argc, argv,
        [&] {
            record = FeatureModuleInfo::shared().privacyModuleInfo;
            kelvra::PrivacyScanService::scanPrivacy(
                record, "pro", {}, [](float) {}, {},
                [&total](const kelvra::FeatureInformationPtr& info, std::int64_t) {
                    platform::dispatch::mainQueue()->async([info, &total] {
                        for (const auto& category : info->categoryInfo) {
                            if (!QVPrivacyScanService::isBrowserTitle(category->title)) continue;
                            for (const auto& kind : category->childrens) total += static_cast<long long>(kind->childrens.size());
                        }
                        QCoreApplication::quit();
                    });
                },
                dispatch);
        },
        [&] { return total; });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "detect") == 0) return detect(std::atoi(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], "scan") == 0) return scan(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "engine") == 0) return engine(argc, argv);
    std::fprintf(stderr, "usage: privacy_home detect N | privacy_home scan | privacy_home engine\n");
    return 2;
}
