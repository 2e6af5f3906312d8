/*
 * Runs one synchronous HTTP request through a libcurl easy handle, and checks URL syntax with
 * libcurl's URL parser. Both entry points first make sure libcurl's global state is set up once
 * per process. perform configures the handle from the Request and collects the reply body through
 * a write callback. A libcurl failure becomes an error description in place of a status.
 */
#include "platform/net/HttpTransfer.h"

#include <curl/curl.h>

#include <mutex>

namespace platform::net {

namespace {

void initialiseOnce() {
    static std::once_flag once;
    // call_once makes concurrent first calls wait for a single curl_global_init, which must come
    // before any other libcurl use.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    // Returning the full byte count tells libcurl the chunk was consumed; any smaller value would
    // abort the transfer with a write error.
    return size * count;
}

}  // namespace

bool HttpTransfer::isValidURL(const std::string& text) {
    initialiseOnce();
    CURLU* url = curl_url();
    if (url == nullptr) return false;
    // The empty check comes first, so an empty string is rejected without being parsed.
    const bool valid = !text.empty() && curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(url);
    return valid;
}

HttpTransfer::Response HttpTransfer::perform(const Request& request) {
    initialiseOnce();
    Response response;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        response.error = response.localizedError = "The HTTP client could not be created.";
        return response;
    }
    // Zeroed so that an empty first byte after a failure means libcurl wrote no detail, which
    // selects curl_easy_strerror at the error step.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    // Keeps libcurl from using signals to enforce the timeout, which matters when transfers run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);

    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        response.localizedError = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
        response.error = "Error Domain=HTTPTransfer Code=" + std::to_string(static_cast<int>(result)) +
                         " \"" + curl_easy_strerror(result) + "\" UserInfo={URL=" + request.url +
                         ", Description=" + response.localizedError + "}";
        // A partial body from a failed transfer is dropped, so a failed Response carries only the
        // two error texts.
        response.body.clear();
    } else {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        // libcurl reports 0 when no response code was received, which is taken to mean no HTTP
        // reply.
        response.isHttp = response.status != 0;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

}  // namespace platform::net
