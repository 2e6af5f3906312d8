#pragma once

#include <string>
#include <vector>

namespace platform::net {

// The multipart form body the suite's uploads send: each part is a boundary line, the head
// `Content-Disposition: form-data; name="<name>";`, an empty line, the value's bytes and a line end;
// a closing boundary line ends the body. Parts carry no content type or file name of their own.
class MultipartForm {
public:
    struct Part {
        std::string name;
        std::string value;  // text or bytes, sent unchanged
    };

    // 27 hyphens and a fresh upper-case UUID, 63 characters.
    static std::string makeBoundary();
    // The Content-Type header value for `boundary`.
    static std::string contentType(const std::string& boundary);
    // The parts in the order given, so a caller can put a file part last.
    static std::string body(const std::vector<Part>& parts, const std::string& boundary);
};

}  // namespace platform::net
