#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dispatch/Queue.h"
#include "platform/foundation/URL.h"

namespace app {

// The application's HTTP request operations. Every reply reaches the callback as one dictionary: the
// endpoint's JSON object unchanged, or an error dictionary with "error" (and, for the table requests,
// "errorCode" when a status is known). Callbacks run on a global queue, never on the main thread,
// except the refusal of a URL that does not parse, which the JSON requests report on the caller's
// thread before they return. Each call answers at most once.
class NetworkUtil {
public:
    using Row = std::map<std::string, std::string>;
    using Callback = std::function<void(const nlohmann::json&)>;

    // Request time-outs; tests shorten them.
    struct Timeouts {
        std::chrono::milliseconds parse{10000};
        std::chrono::milliseconds parseSynchronous{3000};
        std::chrono::milliseconds connection{10000};
        std::chrono::milliseconds connectionJS{20000};
        std::chrono::milliseconds feedback{20000};
    };
    static Timeouts& timeouts();

    // POSTs `jsonString` as one JSON object to url + "/classes/" + tableName (plain concatenation).
    // Returns at once; the request runs on `queue` (a global queue when null), where the callback
    // runs once. A serial queue keeps a caller's rows in order.
    static void sendToParse(const std::string& url, const std::string& tableName, const std::string& applicationID,
                            const Row& jsonString, Callback callback, platform::dispatch::QueuePtr queue = nullptr);
    // The same request on the calling thread, blocking until the reply or the time-out. True on
    // success (the callback is then not called); false, after the callback, for an invalid address,
    // a transport failure or a status from 300 to 599.
    static bool sendToParseSynchronous(const std::string& url, const std::string& tableName,
                                       const std::string& applicationID, const Row& jsonString, Callback callback);

    static void ConnectionRequest(const std::string& url, const Row& jsonString, Callback callback);
    // Also writes its failures to the application log.
    static void ConnectionJSRequest(const std::string& url, const nlohmann::json& jsonString, Callback callback);
    // Text fields and attached files as a multipart form. A URL that does not parse is answered with
    // "Wrong url!" on the caller's thread, like the JSON requests.
    static void feedbackRequest(const std::string& url, const Row& textContent,
                                const std::vector<platform::foundation::URL>& fileURLs, Callback callback);

    // The multipart body of feedbackRequest for a given boundary; unreadable files are left out.
    static std::string feedbackBody(const std::string& boundary, const Row& textContent,
                                    const std::vector<platform::foundation::URL>& fileURLs);

    // The JSON reader of these requests: an object or an array at the top level; anything else,
    // an empty body included, fails with a description in `error`.
    static std::optional<nlohmann::json> readJSON(const std::string& body, std::string& error);
    // Compact JSON text; nothing when a value cannot be written (text that is not UTF-8).
    static std::optional<std::string> writeJSON(const nlohmann::json& value);
};

}  // namespace app
