#pragma once

#include <cstdint>
#include <string>

// What a clean driver tells its Done screen; receivers move to the main queue before touching views.
class CleanProtocol {
public:
    virtual ~CleanProtocol() = default;
    // 0 to 100.
    virtual void cleanPercent(float percent) = 0;
    virtual void cleanProgress(std::int64_t size, const std::string& path) = 0;
    virtual void cleanDone(bool isInterrupted) = 0;
};
