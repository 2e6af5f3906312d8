/*
 * Adapts the shared network sampler for the screens. start() installs a handler that replaces
 * missing rate texts with "0 KB/s", and stop() stops the shared sampler.
 */
#include "Service/SystemStatus/NetworkDetectService.h"

#include "Service/SystemStatus/GSNetworkSpeed.h"

namespace app {

void NetworkDetectService::start(Handler handler) {
    // Replaces any block the shared sampler held, so only the latest handler is called.
    GSNetworkSpeed::shareNetworkSpeed().startMonitor(
        [handler = std::move(handler)](double download, const std::optional<std::string>& downloadText, double upload,
                                       const std::optional<std::string>& uploadText) {
            handler(download, downloadText.value_or("0 KB/s"), upload, uploadText.value_or("0 KB/s"));
        });
}

// Stops sampling for every user of the shared sampler; the stored block stays.
void NetworkDetectService::stop() { GSNetworkSpeed::shareNetworkSpeed().stop(); }

}  // namespace app
