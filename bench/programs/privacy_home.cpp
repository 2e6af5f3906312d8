// privacy_home detect N   starts N idle processes of this user, then times the browser detection
//                         over the process table (best of 5) and prints "detect-ms<TAB>value".
// privacy_home scan       scans HOME through the privacy scan driver with the GUI loop running and a
//                         5 ms timer, and prints "scan-ms<TAB>value" and "stall-ms<TAB>longest gap".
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
#include <string>
#include <vector>

#include "BuildBundle.h"
#include "Service/ScanService/QVPrivacyScanService.h"
#include "kit/MainQueuePump.h"
#include "kit/RunningApplication.h"

extern char** environ;

namespace {

struct Done : ScanServiceProtocol {
    bool finished = false;
    void beforeScan() override {}
    void showPercent(double) override {}
    void scanDone(bool) override { finished = true; }
};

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

int scan(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kit::MainQueuePump::install();
    Done done;
    useBuildBundleWhenOutside();
    auto& driver = QVPrivacyScanService::shared();
    driver.setScanDelegate(&done);
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.restart());
    });
    QElapsedTimer total;
    QTimer::singleShot(0, [&] {
        gap.start();
        ticker.start();
        total.start();
        driver.start();
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (done.finished) application.quit();
    });
    watch.start(1);
    application.exec();
    std::printf("records\t%lld\nscan-ms\t%lld\nstall-ms\t%lld\n", static_cast<long long>(driver.scanedTotalAmount),
                static_cast<long long>(total.elapsed()), static_cast<long long>(longest));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "detect") == 0) return detect(std::atoi(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], "scan") == 0) return scan(argc, argv);
    std::fprintf(stderr, "usage: privacy_home detect N | privacy_home scan\n");
    return 2;
}
