#include "Util/UploadFileUtils.h"

#include "Util/HttpTransfer.h"
#include "Util/UUIDString.h"
#include "platform/dispatch/Dispatch.h"

namespace app {

std::chrono::milliseconds& UploadFileUtils::timeout() {
    static std::chrono::milliseconds value{60000};
    return value;
}

UploadFileUtils::MultiPartPost UploadFileUtils::createMultiPartPost(const Parameters& parameters) {
    return createMultiPartPost(parameters, "---------------------------" + makeUUIDString());
}

UploadFileUtils::MultiPartPost UploadFileUtils::createMultiPartPost(const Parameters& parameters,
                                                                    const std::string& boundary) {
    MultiPartPost post;
    post.headers["Content-Type"] = "multipart/form-data; boundary=" + boundary;
    const std::string opening = "--" + boundary + "\r\n";
    for (const auto& [name, value] : parameters) {
        const std::string* text = value.string();
        const auto* data = value.data();
        if (!text && !data) continue;
        post.body += opening;
        post.body += "Content-Disposition: form-data; name=\"" + name + "\";\r\n\r\n";
        if (text) {
            post.body += *text;
        } else {
            post.body.append(data->begin(), data->end());
        }
        post.body += "\r\n";
    }
    post.body += "--" + boundary + "--\r\n";
    return post;
}

void UploadFileUtils::multipartPost(const std::string& urlString, const Parameters& parameters, Finish finish) {
    HttpTransfer::Request request;
    request.url = urlString;
    request.timeout = timeout();
    auto post = createMultiPartPost(parameters);
    for (const auto& header : post.headers) request.headers.push_back(header);
    request.body = std::move(post.body);
    platform::dispatch::globalQueue()->async([request = std::move(request), finish] {
        if (!HttpTransfer::isValidURL(request.url)) {
            finish(nlohmann::json{{"error", "Wrong url!"}});
            return;
        }
        const auto response = HttpTransfer::perform(request);
        if (!response.isHttp) {
            finish(nlohmann::json{{"error", response.localizedError.empty() ? "Unknown Error" : response.localizedError}});
            return;
        }
        auto value = nlohmann::json::parse(response.body, nullptr, false);
        if (value.is_discarded()) {
            finish(nlohmann::json{{"error", "Parse Error"}});
            return;
        }
        finish(nlohmann::json{{"data", std::move(value)}});
    });
}

}  // namespace app
