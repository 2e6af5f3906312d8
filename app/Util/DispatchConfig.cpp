/*
 * Creates the scan queues and the data-handler group shared through DispatchConfig::shared(): one
 * concurrent queue and seven serial ones, each built from a name through platform::dispatch.
 */
#include "Util/DispatchConfig.h"

#include "platform/dispatch/Dispatch.h"

using namespace platform::dispatch;

// The default constructor delegates with a default-constructed Group.
DispatchConfig::DispatchConfig() : DispatchConfig(Group()) {}

DispatchConfig::DispatchConfig(Group group)
    : scanQueue(makeConcurrentQueue("ScanQueue", QoS::Default)),
      vantorScanQueue(makeSerialQueue("VantorScanQueue")),
      duplicateScanQueue(makeSerialQueue("DuplicateScanQueue")),
      largeAndOldScanQueue(makeSerialQueue("LargeAndOldScanQueue")),
      uninstallerScanQueue(makeSerialQueue("UninstallerScanQueue")),
      privacyScanQueue(makeSerialQueue("PrivacyScanQueue")),
      extensionScanQueue(makeSerialQueue("ExtensionScanQuene")),
      similarFinderScanQueue(makeSerialQueue("SimilarFinderScanQueue")),
      dataHandlerGroup(std::move(group)) {}

// A function-local static: built once, on the first call, even when first calls overlap.
DispatchConfig& DispatchConfig::shared() {
    static DispatchConfig instance;
    return instance;
}
