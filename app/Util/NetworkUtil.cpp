/*
 * Sends the application's HTTP requests and turns each reply into one JSON dictionary for a
 * callback. Each operation checks the address and builds an HttpTransfer request with its headers,
 * a JSON or multipart body and a time-out read from the shared Timeouts at call time. It then
 * performs the request on a dispatch queue; the synchronous table request performs it on the
 * caller's thread instead. Table requests judge a reply by the expected status, and the other
 * requests go through answerJSONReply with their own wording.
 */
#include "Util/NetworkUtil.h"

#include <cctype>
#include <cstring>

#include "Util/LogService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/HttpTransfer.h"
#include "platform/net/UUIDString.h"
#include "platform/system/KernelFiles.h"

namespace app {

using platform::net::HttpTransfer;
using platform::net::makeUUIDString;

namespace {

using nlohmann::json;

// Used as the function name in log records, so these lines appear under the request's name.
constexpr const char* kConnectionJSRequestName = "ConnectionJSRequest(url:jsonString:callback:delegate:)";
constexpr const char* kFeedbackRequestName = "feedbackRequest(url:textContent:fileURLs:callback:)";

json errorReply(const std::string& text) { return json{{"error", text}}; }

// The status goes in as text under errorCode: 404 becomes "404".
json errorReply(long status, const std::string& text) {
    return json{{"errorCode", std::to_string(status)}, {"error", text}};
}

// A std::map row becomes a flat JSON object of strings, with its keys in sorted order.
HttpTransfer::Request tableRequest(const std::string& address, const std::string& applicationID,
                                   const NetworkUtil::Row& row, std::chrono::milliseconds timeout) {
    HttpTransfer::Request request;
    request.url = address;
    request.body = NetworkUtil::writeJSON(json(row));
    request.timeout = timeout;
    request.headers = {{"X-Parse-Application-Id", applicationID},
                       {"Content-Type", "application/json"},
                       {"Accept-encoding", "gzip"}};
    return request;
}

// A reply to a table request with a status that is not the expected one: the service's own error
// object goes through unchanged, anything else becomes an error dictionary with the status.
json failedTableReply(const HttpTransfer::Response& response) {
    std::string error;
    const auto value = NetworkUtil::readJSON(response.body, error);
    if (!value) return errorReply(response.status, "Parse Error:" + error);
    // A reply that parses but is an array also gets the error dictionary.
    if (!value->is_object()) return errorReply(response.status, "Data Parse Fail!");
    return *value;
}

void runInBackground(std::function<void()> work) { platform::dispatch::globalQueue()->async(std::move(work)); }

// The texts one JSON request answers with; they differ a little from request to request and the
// server side may match them, so each keeps its own.
struct ReplyTexts {
    const char* statusPrefix;     // followed by the status and "!"
    const char* parseError;       // the body is no JSON
    const char* transportPrefix;  // followed by the transport error
};

// Answers a finished JSON request exactly once: the object, or an error dictionary. A transport
// error that comes with a response is not reported again. With a log name the failures are logged.
void answerJSONReply(const HttpTransfer::Response& response, const ReplyTexts& texts,
                     const NetworkUtil::Callback& callback, const char* logName = nullptr) {
    if (response.isHttp) {
        std::string error;
        // Any status other than 200 fails here, 201 included; with the ConnectionRequest prefix a
        // 404 reads "Connect Error! ErrorCode: 404!".
        if (response.status != 200) {
            const std::string text = texts.statusPrefix + std::to_string(response.status) + "!";
            if (logName) KELVRA_LOG_AT(spdlog::level::info, logName, "{}", text);
            callback(errorReply(text));
        } else if (const auto value = NetworkUtil::readJSON(response.body, error); !value) {
            if (logName) KELVRA_LOG_AT(spdlog::level::err, logName, "{} - {}", texts.parseError, error);
            callback(errorReply(texts.parseError));
        } else if (!value->is_object()) {
            // An array at the top level: answered rather than left without a callback.
            callback(errorReply("Data Parse Error!"));
        } else {
            callback(*value);
        }
    } else if (!response.error.empty()) {
        const std::string text = texts.transportPrefix + response.error;
        if (logName) KELVRA_LOG_AT(spdlog::level::info, logName, "{}", text);
        callback(errorReply(text));
    }
}

}  // namespace

// One shared set per process; each request reads its time-out when called, so a change affects
// only later calls.
NetworkUtil::Timeouts& NetworkUtil::timeouts() {
    static Timeouts values;
    return values;
}

std::optional<json> NetworkUtil::readJSON(const std::string& body, std::string& error) {
    json value;
    try {
        // An empty body throws here too, because nlohmann::json rejects empty input.
        value = json::parse(body);
    } catch (const json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
    // The parser accepts scalars such as 42 or "x"; they are refused here so callers see only
    // containers.
    if (!value.is_object() && !value.is_array()) {
        error = "JSON text did not start with an array or an object.";
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> NetworkUtil::writeJSON(const json& value) {
    try {
        // dump throws a type error on strings that are not valid UTF-8, and that becomes an empty
        // optional.
        return value.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

void NetworkUtil::sendToParse(const std::string& url, const std::string& tableName, const std::string& applicationID,
                              const Row& jsonString, Callback callback, platform::dispatch::QueuePtr queue) {
    // The time-out and the queue are fixed before dispatch, and the lambda holds its own copies of
    // the address, row and callback, so the caller's values need not outlive the call.
    const auto timeout = timeouts().parse;
    if (!queue) queue = platform::dispatch::globalQueue();
    queue->async([address = url + "/classes/" + tableName, applicationID, jsonString, callback, timeout] {
        // Unlike the other asynchronous requests, a bad address here is reported on the queue, not
        // on the caller's thread.
        if (!HttpTransfer::isValidURL(address)) {
            callback(errorReply("WRONG URL!"));
            return;
        }
        const auto response = HttpTransfer::perform(tableRequest(address, applicationID, jsonString, timeout));
        // Transport errors are checked before the kind of response, so a failed connection reaches
        // the callback.
        if (!response.error.empty()) {
            callback(errorReply("Connect Error! Connection Process Error: " + response.error));
            return;
        }
        if (!response.isHttp) return;
        // Only 201 counts as success; a 200 goes to failedTableReply like any other status.
        if (response.status != 201) {
            callback(failedTableReply(response));
            return;
        }
        std::string error;
        const auto value = readJSON(response.body, error);
        // A 201 whose body is empty or not JSON is answered with the parser's message and no
        // errorCode.
        if (!value) {
            callback(errorReply(error));
        } else if (!value->is_object()) {
            callback(errorReply("Data Parse Fail"));
        } else {
            callback(*value);
        }
    });
}

bool NetworkUtil::sendToParseSynchronous(const std::string& url, const std::string& tableName,
                                         const std::string& applicationID, const Row& jsonString, Callback callback) {
    const std::string address = url + "/classes/" + tableName;
    if (!HttpTransfer::isValidURL(address)) {
        callback(errorReply("WRONG URL!"));
        return false;
    }
    // Blocks the caller for up to the parseSynchronous time-out.
    const auto response =
        HttpTransfer::perform(tableRequest(address, applicationID, jsonString, timeouts().parseSynchronous));
    if (!response.error.empty()) {
        callback(errorReply("Connect Error! Connection Process Error: " + response.error));
        return false;
    }
    // Success is judged by the status range alone. A 201 returns true without its body being read,
    // and so do a 1xx status and one of 600 or above. A 404 goes to failedTableReply and returns
    // false.
    if (!response.isHttp || response.status < 300 || response.status >= 600) return true;
    callback(failedTableReply(response));
    return false;
}

void NetworkUtil::ConnectionRequest(const std::string& url, const Row& jsonString, Callback callback) {
    if (!HttpTransfer::isValidURL(url)) {
        callback(errorReply("Wrong url!"));
        return;
    }
    HttpTransfer::Request request;
    request.url = url;
    request.body = writeJSON(json(jsonString));
    request.timeout = timeouts().connection;
    request.headers = {{"Content-Type", "application/json"}, {"Accept-encoding", "gzip"}};
    // Built on the caller's thread, then moved into the task; the callback runs on the global
    // queue.
    runInBackground([request = std::move(request), callback] {
        answerJSONReply(HttpTransfer::perform(request),
                        {"Connect Error! ErrorCode: ", "Connect Error! Parse Error!",
                         "Connect Error! Connection Process Error: "},
                        callback);
    });
}

void NetworkUtil::ConnectionJSRequest(const std::string& url, const json& jsonString, Callback callback) {
    if (!HttpTransfer::isValidURL(url)) {
        callback(errorReply("Wrong url!"));
        return;
    }
    HttpTransfer::Request request;
    request.url = url;
    request.body = writeJSON(jsonString);
    request.timeout = timeouts().connectionJS;
    request.headers = {{"X-Requested-With", "XMLHttpRequest"},
                       {"Content-Type", "application/json"},
                       {"Accept-encoding", "gzip"}};
    runInBackground([request = std::move(request), callback] {
        // The log name makes answerJSONReply log status, parse and transport failures under
        // kConnectionJSRequestName.
        answerJSONReply(HttpTransfer::perform(request),
                        {"Connect Error! ErrorCode:", "Connect Error! Data Parse Error!",
                         "Connect Error! Connection Process Error: "},
                        callback, kConnectionJSRequestName);
    });
}

std::string NetworkUtil::feedbackBody(const std::string& boundary, const Row& textContent,
                                      const std::vector<platform::foundation::URL>& fileURLs) {
    // feedbackRequest declares boundary=----Boundary-<uuid>, and a multipart delimiter puts two
    // more dashes before that, hence six dashes here.
    const std::string delimiter = "------" + boundary;
    std::string body;
    // Text fields come in the map's sorted key order.
    for (const auto& [name, value] : textContent) {
        body += delimiter + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        body += value + "\r\n";
    }
    for (const auto& url : fileURLs) {
        int readError = 0;
        // Each file is read whole; a failed read is logged with the errno text and that file is
        // skipped, while the rest of the form still goes out.
        const auto contents = platform::system::KernelFiles::read(url.path(), &readError);
        if (!contents) {
            KELVRA_LOG_AT(spdlog::level::info, kFeedbackRequestName, "The file \"{}\" couldn't be opened: {}",
                          url.lastPathComponent(), std::strerror(readError));
            continue;
        }
        std::string path = url.absoluteString();
        for (size_t at = path.find("file://"); at != std::string::npos; at = path.find("file://")) path.erase(at, 7);
        std::string extension = url.pathExtension();
        // The extension is upper-cased for the content type, so a.png is sent as application/PNG.
        for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        body += delimiter + "\r\n";
        body += "Content-Disposition: form-data; name=\"image[]\"; filename=\"" + path + "\"\r\n";
        body += "Content-Type: application/" + extension + "\r\n\r\n";
        body += *contents + "\r\n";
    }
    // The closing delimiter ends with two more dashes, even when no part was written.
    body += delimiter + "--\r\n";
    return body;
}

void NetworkUtil::feedbackRequest(const std::string& url, const Row& textContent,
                                  const std::vector<platform::foundation::URL>& fileURLs, Callback callback) {
    if (!HttpTransfer::isValidURL(url)) {
        callback(errorReply("Wrong url!"));
        return;
    }
    // A fresh UUID for each request makes the boundary unlikely to appear in the file contents.
    const std::string boundary = "Boundary-" + makeUUIDString();
    HttpTransfer::Request request;
    request.url = url;
    request.timeout = timeouts().feedback;
    request.headers = {{"Accept-encoding", "gzip"},
                       {"Content-Type", "multipart/form-data; boundary=----" + boundary}};
    // Attached files are read here, on the caller's thread, before the task is queued.
    request.body = feedbackBody(boundary, textContent, fileURLs);
    runInBackground([request = std::move(request), callback] {
        answerJSONReply(HttpTransfer::perform(request),
                        {"Connect Error! ErrorCode:", "Connect Error! Parse Error!",
                         "Connect Error! Connection Process Error:"},
                        callback);
    });
}

}  // namespace app
