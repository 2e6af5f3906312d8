/*
 * Builds multipart/form-data uploads: makeBoundary gives a random boundary, contentType the header
 * value naming it, and body the payload split by it, so the same boundary string must be passed to
 * both.
 */
#include "platform/net/MultipartForm.h"

#include "platform/net/UUIDString.h"

namespace platform::net {

std::string MultipartForm::makeBoundary() {
    return "---------------------------" + makeUUIDString();
}

std::string MultipartForm::contentType(const std::string& boundary) {
    return "multipart/form-data; boundary=" + boundary;
}

std::string MultipartForm::body(const std::vector<Part>& parts, const std::string& boundary) {
    std::string body;
    for (const auto& part : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + part.name + "\";\r\n\r\n";
        body += part.value;
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

}  // namespace platform::net
