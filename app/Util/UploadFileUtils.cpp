/*
 * Builds a multipart form request from named property-list values and sends it away from the
 * calling thread. multipartPost asks createMultiPartPost for the Content-Type header and body,
 * copies both into an HTTP request with the shared time-out, and hands that request to a global
 * queue. There, URL validation, the transfer and JSON parsing each end by calling `finish` once.
 * The overload that takes a boundary lets a caller fix the separator; the other draws a fresh one
 * each time.
 */
#include "Util/UploadFileUtils.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/net/HttpTransfer.h"
#include "platform/net/MultipartForm.h"

namespace app {

using platform::net::HttpTransfer;
using platform::net::MultipartForm;

// A function-local static, so every request reads the same adjustable value and a test can lower
// it before posting; 60000 ms is one minute.
std::chrono::milliseconds& UploadFileUtils::timeout() {
    static std::chrono::milliseconds value{60000};
    return value;
}

UploadFileUtils::MultiPartPost UploadFileUtils::createMultiPartPost(const Parameters& parameters) {
    return createMultiPartPost(parameters, MultipartForm::makeBoundary());
}

UploadFileUtils::MultiPartPost UploadFileUtils::createMultiPartPost(const Parameters& parameters,
                                                                    const std::string& boundary) {
    MultiPartPost post;
    post.headers["Content-Type"] = MultipartForm::contentType(boundary);
    std::vector<MultipartForm::Part> parts;
    for (const auto& [name, value] : parameters) {
        // A value that is neither text nor data adds no part, so a map holding only other types
        // yields a body built from an empty part list.
        if (const std::string* text = value.string()) {
            parts.push_back({name, *text});
        } else if (const auto* data = value.data()) {
            // Bytes travel in a std::string, which can hold zero bytes, so binary data keeps its
            // exact length.
            parts.push_back({name, std::string(data->begin(), data->end())});
        }
    }
    post.body = MultipartForm::body(parts, boundary);
    return post;
}

void UploadFileUtils::multipartPost(const std::string& urlString, const Parameters& parameters,
                                    Finish finish) {
    HttpTransfer::Request request;
    request.url = urlString;
    // The time-out is read here, on the calling thread, so changing it after this call does not
    // affect this request.
    request.timeout = timeout();
    auto post = createMultiPartPost(parameters);
    for (const auto& header : post.headers) request.headers.push_back(header);
    request.body = std::move(post.body);
    platform::dispatch::globalQueue()->async([request = std::move(request), finish] {
        // The URL is checked on the queue, so even a malformed URL reaches `finish` asynchronously
        // and never before multipartPost returns.
        if (!HttpTransfer::isValidURL(request.url)) {
            finish(nlohmann::json{{"error", "Wrong url!"}});
            return;
        }
        const auto response = HttpTransfer::perform(request);
        if (!response.isHttp) {
            finish(nlohmann::json{
                {"error", response.localizedError.empty() ? "Unknown Error" : response.localizedError}});
            return;
        }
        // With exceptions turned off, parse returns a discarded value instead of throwing. An
        // empty or non-JSON body becomes "Parse Error", while any JSON, even a bare number, is
        // wrapped under "data".
        auto value = nlohmann::json::parse(response.body, nullptr, false);
        if (value.is_discarded()) {
            finish(nlohmann::json{{"error", "Parse Error"}});
            return;
        }
        finish(nlohmann::json{{"data", std::move(value)}});
    });
}

}  // namespace app
