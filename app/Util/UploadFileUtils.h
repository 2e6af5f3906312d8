#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/PropertyList.h"

namespace app {

// A multipart form POST of named fields. Text values become text parts, data values byte parts;
// values of any other type are left out.
class UploadFileUtils {
public:
    using Parameters = std::map<std::string, platform::foundation::PropertyList>;
    using Finish = std::function<void(const nlohmann::json&)>;

    struct MultiPartPost {
        std::map<std::string, std::string> headers;
        std::string body;
    };

    // Neither is read or changed by the upload; kept for callers that count uploads.
    static inline int uploadStatus = 0;
    static inline int uploadCount = 0;

    // Request time-out; tests shorten it.
    static std::chrono::milliseconds& timeout();

    // Returns at once. `finish` runs exactly once on a global queue with {"data": the reply's JSON value,
    // scalars included} or {"error": text}; the HTTP status is not examined.
    static void multipartPost(const std::string& urlString, const Parameters& parameters, Finish finish);

    // Headers and body for one request with a fresh boundary.
    static MultiPartPost createMultiPartPost(const Parameters& parameters);
    static MultiPartPost createMultiPartPost(const Parameters& parameters, const std::string& boundary);
};

}  // namespace app
