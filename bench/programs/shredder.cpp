// shredder PATH...
// Runs the Shredder tool's driver headless: one item per PATH (as the list screen makes them), every
// item ticked, the shred run through the engine with the main queue pumped. Prints per item in list
// order code<TAB>size<TAB>path ("-" for an item without an outcome), then total<TAB>bytes shredded.
// On stderr: the time taken to make the items and the time of the shred, in milliseconds.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

#include "Service/ScanService/ShredScanService.h"
#include "kit/MainQueuePump.h"

using platform::foundation::URL;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: shredder PATH...\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kit::MainQueuePump::install();

    std::vector<URL> urls;
    for (int i = 1; i < argc; ++i) urls.push_back(URL::fileURL(argv[i]));
    ShredScanService& driver = ShredScanService::shared();
    QElapsedTimer clock;
    clock.start();
    driver.setPreShredFiles(urls);
    const qint64 createMs = clock.elapsed();
    for (const auto& item : driver.shredData) item->state = 1;

    clock.restart();
    bool finished = false;
    std::int64_t total = 0;
    driver.shredStart([&](std::int64_t size, const std::vector<std::string>&) {
        total = size;
        finished = true;
        application.quit();
    });
    if (!finished) application.exec();
    const qint64 shredMs = clock.elapsed();

    for (const auto& item : driver.shredData) {
        const std::string code = item->shredState ? std::to_string(*item->shredState) : "-";
        std::printf("%s\t%lld\t%s\n", code.c_str(), static_cast<long long>(item->size), item->url.path().c_str());
    }
    std::printf("total\t%lld\n", static_cast<long long>(total));
    std::fprintf(stderr, "create_ms\t%lld\nshred_ms\t%lld\n", static_cast<long long>(createMs),
                 static_cast<long long>(shredMs));
    return 0;
}
