#pragma once

// What a scan driver tells its Home screen, always on the main thread.
class ScanServiceProtocol {
public:
    virtual ~ScanServiceProtocol() = default;
    virtual void beforeScan() = 0;
    // 0.0 to 1.0 of the whole scan.
    virtual void showPercent(double percent) = 0;
    virtual void scanDone(bool isInterrupted) = 0;
};
