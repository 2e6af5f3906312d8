#pragma once

#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"

// Dispatch objects the screens may share. Copies share the same queues and group.
struct DispatchConfig {
    DispatchConfig();
    explicit DispatchConfig(platform::dispatch::Group dataHandlerGroup);

    static DispatchConfig& shared();

    platform::dispatch::QueuePtr scanQueue;  // concurrent
    platform::dispatch::QueuePtr vantorScanQueue;
    platform::dispatch::QueuePtr duplicateScanQueue;
    platform::dispatch::QueuePtr largeAndOldScanQueue;
    platform::dispatch::QueuePtr uninstallerScanQueue;
    platform::dispatch::QueuePtr privacyScanQueue;
    platform::dispatch::QueuePtr extensionScanQueue;
    platform::dispatch::QueuePtr similarFinderScanQueue;
    // The duplicate finder's selection runs its pieces in this group and finishes on the main queue.
    platform::dispatch::Group dataHandlerGroup;
};
