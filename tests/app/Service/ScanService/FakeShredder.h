#pragma once

#include "Service/ScanService/ShredScanService.h"

#include <vector>

// Stands in for the engine's shredder behind a driver: records each request and keeps its completion
// for the test to answer. Must outlive the driver's use of call().
class FakeShredder {
public:
    ShredScanService::ShredCall call() {
        return [this](const std::vector<platform::foundation::URL>& urls, kelvra::ShreadService::Completion finish) {
            requests.push_back(urls);
            pending = std::move(finish);
        };
    }
    void answer(const kelvra::ShreadService::Answer& answer, bool allSucceeded = true) {
        auto finish = std::move(pending);
        pending = nullptr;
        finish(allSucceeded, answer);
    }
    std::vector<std::vector<platform::foundation::URL>> requests;
    kelvra::ShreadService::Completion pending;
};
