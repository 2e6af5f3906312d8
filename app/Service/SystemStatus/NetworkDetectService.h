#pragma once

#include <functional>
#include <string>

namespace app {

// What the screens call to follow the network rates, on the main thread.
class NetworkDetectService {
public:
    using Handler = std::function<void(double download, const std::string& downloadText, double upload,
                                       const std::string& uploadText)>;

    // Hands `handler` to the shared sampler and starts it; a text not yet made arrives as "0 KB/s".
    // When sampling was idle, the handler is called once before this returns.
    static void start(Handler handler);
    static void stop();
};

}  // namespace app
