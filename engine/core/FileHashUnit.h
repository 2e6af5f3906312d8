#pragma once

#include <atomic>
#include <cstdint>

namespace kelvra {

// The duplicate engine's file content hasher, as far as a scan stop needs it: its process-wide
// instance and scan state. While scanState holds 2 (suspend) hashing gives up at its next chunk.
class FileHashUnit {
public:
    static FileHashUnit& shard();

    std::atomic<std::int64_t> scanState{1};  // a SuperScanService::ScanState raw value

private:
    FileHashUnit() = default;
};

}  // namespace kelvra
