#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::net {

// One blocking HTTP exchange over libcurl, the stand-in for the platform's URL session data task.
// Only http and https are spoken (also on redirects), certificates are always checked, and a gzip
// reply is decoded before the caller sees it.
class HttpTransfer {
public:
    struct Request {
        std::string url;
        std::string method = "POST";
        std::vector<std::pair<std::string, std::string>> headers;  // sent in this order, names as spelled
        std::optional<std::string> body;
        std::chrono::milliseconds timeout{60000};
    };
    struct Response {
        bool isHttp = false;  // an HTTP status line arrived
        long status = 0;
        std::string body;            // decoded; empty for an empty reply
        std::string error;           // full description of a transport failure ("" when none)
        std::string localizedError;  // its human-readable message alone
    };

    // Whether `text` parses as an absolute URL as it stands (nothing is escaped first).
    static bool isValidURL(const std::string& text);
    static Response perform(const Request& request);
};

}  // namespace platform::net
