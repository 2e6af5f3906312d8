#pragma once

#include "engine/clean/ShreadService.h"

#include <vector>

// Stands in for the engine's shredder: records each request and keeps its completion for the test to
// answer.
class FakeShredder : public kelvra::ShreadService {
public:
    void shred(const std::vector<platform::foundation::URL>& urls, Completion finish) override {
        requests.push_back(urls);
        pending = std::move(finish);
    }
    void answer(const Answer& answer, bool allSucceeded = true) {
        auto finish = std::move(pending);
        pending = nullptr;
        finish(allSucceeded, answer);
    }
    std::vector<std::vector<platform::foundation::URL>> requests;
    Completion pending;
};
