/*
 * Drives the NetworkUtil request helpers against a LoopbackServer that records each request and
 * answers with whatever Reply was last set, then checks both what reached the server and what each
 * callback received. Replies<json> collects callback payloads, and sendAndWait turns the
 * asynchronous table call into a wait for one reply. The synchronous table form is checked in the
 * same loops, so both readings of one status sit side by side. setReply holds until it is changed,
 * so cases in a loop run in order against one server, and recorded requests pile up across cases.
 * Timeouts are shortened through NetworkUtil::timeouts(), and the log is read back from a
 * temporary data folder.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <thread>

#include "LoopbackServer.h"
#include "TempDir.h"
#include "Util/LogService.h"
#include "Util/NetworkUtil.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/system/KernelFiles.h"

using app::NetworkUtil;
using nlohmann::json;

namespace {

// The row that sendAndWait and the synchronous calls post. Tests compare the posted body with
// json(kRow), so its keys and values must be strings that survive a write and a parse unchanged.
const NetworkUtil::Row kRow = {{"event", "Privacy:Clean"}, {"eventInfo", "3"}};

// Compresses text into a gzip stream so the server can send an encoded body. Window bits of 16 +
// MAX_WBITS ask zlib for the gzip wrapper instead of the raw zlib one. The buffer is compressBound
// plus 32 bytes to leave room for the gzip header and trailer, so a single deflate with Z_FINISH
// can finish, and the string is then cut to total_out.
std::string gzip(const std::string& text) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Sends kRow to table through the asynchronous sendToParse and waits for one reply. If no reply
// comes, EXPECT_TRUE records the failure and a null json is returned, so the caller's comparison
// also fails instead of reading front() of an empty list.
json sendAndWait(const std::string& url, const std::string& table = "KcrEvent") {
    Replies<json> replies;
    NetworkUtil::sendToParse(url, table, "app-id", kRow, replies.collector());
    EXPECT_TRUE(replies.waitFor(1));
    return replies.values().empty() ? json() : replies.values().front();
}

}  // namespace

// A 201 reply is passed on as parsed JSON. The request must be a POST to url + "/classes/" +
// table, carry the application id, a JSON content type and gzip as an accepted encoding, and have
// a body equal to kRow.
TEST(NetworkUtil, TableRowIsPostedAsJsonWithTheApplicationHeaders) {
    LoopbackServer server;
    server.setReply({201, R"({"objectId":"x1","createdAt":"now"})"});
    const json reply = sendAndWait(server.base() + "/parse");
    EXPECT_EQ(reply, json::parse(R"({"objectId":"x1","createdAt":"now"})"));

    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/parse/classes/KcrEvent");
    EXPECT_EQ(request.header("X-Parse-Application-Id"), "app-id");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(json::parse(request.body), json(kRow));
    // kRow's values contain no spaces, so any space found in the body could only come from
    // pretty-printing.
    EXPECT_EQ(request.body.find(' '), std::string::npos);  // compact

    // Plain concatenation: a trailing slash stays.
    sendAndWait(server.base() + "/parse/");
    // back() is the second request, because the first call in this test made the first one; the
    // server records the path exactly as sent.
    EXPECT_EQ(server.requests().back().path, "/parse//classes/KcrEvent");
}

// Each case fixes one status and body and checks both entry points: the payload the asynchronous
// callback gets, and the bool the synchronous form returns along with its failure callbacks.
TEST(NetworkUtil, TableReplyClassification) {
    struct Case {
        int status;
        std::string body;
        json asynchronous;  // what sendToParse hands on; a null "error" means "any reader description"
        bool synchronousResult;
    };
    // An object body is passed on verbatim whatever the status: 200, 201 and 400 all yield it
    // unchanged, although 400 still counts as a failure in the synchronous form.
    const json object = json::parse(R"({"code":141,"error":"the service's own"})");
    // Reading the table: only 200 and 201 succeed synchronously, and for them a non-object body
    // becomes a reader error without errorCode ("Data Parse Fail" for an array). Any other status
    // adds errorCode as the status in text form, as in 404 with "[1]" giving "404" and "Data Parse
    // Fail!". 302 with "{}" yields the empty object itself.
    const std::vector<Case> cases = {
        {201, R"({"code":141,"error":"the service's own"})", object, true},
        {201, "", json{{"error", nullptr}}, true},
        {201, "[1,2]", json{{"error", "Data Parse Fail"}}, true},
        {201, "true", json{{"error", nullptr}}, true},
        {200, R"({"code":141,"error":"the service's own"})", object, true},
        {400, R"({"code":141,"error":"the service's own"})", object, false},
        {404, "[1]", json{{"errorCode", "404"}, {"error", "Data Parse Fail!"}}, false},
        {500, "<html>oops</html>", json{{"errorCode", "500"}, {"error", nullptr}}, false},
        {599, "", json{{"errorCode", "599"}, {"error", nullptr}}, false},
        {302, "{}", json::object(), false},
    };
    LoopbackServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        server.setReply({c.status, c.body});
        const json reply = sendAndWait(server.base());
        // The reader's wording is not fixed, so only its shape is checked. Example: 500 with HTML
        // must give errorCode "500" and a text starting "Parse Error:", while 201 with an empty
        // body gives a text without that prefix and no errorCode.
        if (c.asynchronous.contains("error") && c.asynchronous["error"].is_null()) {
            ASSERT_TRUE(reply.contains("error"));
            const std::string text = reply["error"];
            EXPECT_FALSE(text.empty());
            // rfind(prefix, 0) == 0 is a starts-with test: it looks only at position 0.
            EXPECT_EQ(text.rfind("Parse Error:", 0) == 0, c.asynchronous.contains("errorCode"));
            EXPECT_EQ(reply.contains("errorCode"), c.asynchronous.contains("errorCode"));
            if (reply.contains("errorCode")) {
                EXPECT_EQ(reply["errorCode"], c.asynchronous["errorCode"]);
            }
        } else {
            EXPECT_EQ(reply, c.asynchronous);
        }

        // A fresh collector for every case, so the size check counts only this case's callbacks.
        Replies<json> failures;
        const bool ok = NetworkUtil::sendToParseSynchronous(server.base(), "KcrEvent", "app-id", kRow,
                                                            failures.collector());
        EXPECT_EQ(ok, c.synchronousResult);
        // The synchronous form calls back before it returns, and only on failure.
        EXPECT_EQ(failures.values().size(), c.synchronousResult ? 0u : 1u);
    }
}

// An address containing a space is refused before any connection is made. The asynchronous form
// answers "WRONG URL!", and the synchronous one returns false and calls back once with the same
// object.
TEST(NetworkUtil, InvalidAddressSendsNothing) {
    LoopbackServer server;
    EXPECT_EQ(sendAndWait(server.base() + "/with space"), json({{"error", "WRONG URL!"}}));
    Replies<json> failures;
    EXPECT_FALSE(NetworkUtil::sendToParseSynchronous("", "KcrEvent", "id", kRow, failures.collector()));
    ASSERT_EQ(failures.values().size(), 1u);
    EXPECT_EQ(failures.values().front(), json({{"error", "WRONG URL!"}}));
    // Only the first call was aimed at this server, so an empty request list shows the bad address
    // was refused rather than sent.
    EXPECT_TRUE(server.requests().empty());
}

// Both timeouts are cut to 300 ms while the server holds its reply for 20 s, so the call can end
// only through the client timeout. The 5 s bound leaves slack over 300 ms for slow machines and
// still proves the 20 s delay was not waited out.
TEST(NetworkUtil, StalledOrMissingServerEndsWithTheConnectionErrorWithinTheTimeOut) {
    NetworkUtil::timeouts().parse = std::chrono::milliseconds(300);
    NetworkUtil::timeouts().parseSynchronous = std::chrono::milliseconds(300);
    LoopbackServer server;
    // The fields after status and body are the content type, the encoding and a delay before the
    // server answers.
    server.setReply({201, "{}", "application/json", "", std::chrono::seconds(20)});
    const auto started = std::chrono::steady_clock::now();
    Replies<json> failures;
    EXPECT_FALSE(NetworkUtil::sendToParseSynchronous(server.base(), "KcrEvent", "id", kRow, failures.collector()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_EQ(failures.values().size(), 1u);
    // A timeout surfaces as a connection error with this fixed prefix followed by a description.
    // Unlike a status failure, it carries no errorCode.
    const std::string prefix = "Connect Error! Connection Process Error: ";
    EXPECT_EQ(failures.values().front()["error"].get<std::string>().rfind(prefix, 0), 0u);

    // The reply set above still applies, so the asynchronous form meets the same stalled server
    // and ends the same way.
    const json reply = sendAndWait(server.base());
    EXPECT_EQ(reply["error"].get<std::string>().rfind(prefix, 0), 0u);
    EXPECT_FALSE(reply.contains("errorCode"));
}

// The body is gzip bytes sent with a non-JSON content type and a gzip encoding. Getting the object
// back shows the encoding was undone before parsing, whatever the content type says.
TEST(NetworkUtil, GzipRepliesAreDecodedBeforeClassification) {
    LoopbackServer server;
    server.setReply({201, gzip(R"({"objectId":"zipped"})"), "application/octet-stream", "gzip"});
    EXPECT_EQ(sendAndWait(server.base()), json({{"objectId", "zipped"}}));
}

// These two calls read replies differently from the table calls: only 200 succeeds, and 201 is an
// error carrying its code. The two forms also word their errors differently: "ErrorCode: 201!"
// against "ErrorCode:201!", and "Parse Error!" against "Data Parse Error!".
TEST(NetworkUtil, JsonRequestsClassifyRepliesAndRefuseBadAddressesAtOnce) {
    struct Case {
        int status;
        std::string body;
        json connection;
        json connectionJS;
    };
    // An array body at 200 gives "Data Parse Error!" without the "Connect Error!" prefix in both
    // forms, while an empty or scalar body at 200 carries that prefix.
    const std::vector<Case> cases = {
        {200, R"({"ok":1})", json{{"ok", 1}}, json{{"ok", 1}}},
        {201, R"({"ok":1})", json{{"error", "Connect Error! ErrorCode: 201!"}},
         json{{"error", "Connect Error! ErrorCode:201!"}}},
        {200, "", json{{"error", "Connect Error! Parse Error!"}}, json{{"error", "Connect Error! Data Parse Error!"}}},
        {200, "42", json{{"error", "Connect Error! Parse Error!"}}, json{{"error", "Connect Error! Data Parse Error!"}}},
        {200, "[1]", json{{"error", "Data Parse Error!"}}, json{{"error", "Data Parse Error!"}}},
        {500, R"({"ok":1})", json{{"error", "Connect Error! ErrorCode: 500!"}},
         json{{"error", "Connect Error! ErrorCode:500!"}}},
    };
    LoopbackServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        server.setReply({c.status, c.body});
        Replies<json> plain, js;
        // Both forms go out in every case against the same reply: the plain form sends a
        // dictionary, the JS form a JSON document.
        NetworkUtil::ConnectionRequest(server.base() + "/plain", {{"a", "b"}}, plain.collector());
        NetworkUtil::ConnectionJSRequest(server.base() + "/js", json{{"n", 1}, {"list", {1, 2}}}, js.collector());
        ASSERT_TRUE(plain.waitFor(1));
        ASSERT_TRUE(js.waitFor(1));
        EXPECT_EQ(plain.values().front(), c.connection);
        EXPECT_EQ(js.values().front(), c.connectionJS);
    }
    const auto requests = server.requests();
    // Requests from all cases are kept, so this finds the /js request from the first case. Only
    // the JS form is checked for the XMLHttpRequest header and a JSON body.
    const auto js = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/js"; });
    ASSERT_NE(js, requests.end());
    EXPECT_EQ(js->header("X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(json::parse(js->body), json({{"n", 1}, {"list", {1, 2}}}));

    // A refused address is answered on the caller's thread before the call returns.
    const auto caller = std::this_thread::get_id();
    // feedbackRequest is included with the two connection calls. All three must answer once with
    // "Wrong url!", worded differently from the table calls' "WRONG URL!". seen is a plain vector
    // because no other thread is expected to write to it.
    for (const auto& call : std::vector<std::function<void(NetworkUtil::Callback)>>{
             [](auto cb) { NetworkUtil::ConnectionRequest("", {}, cb); },
             [](auto cb) { NetworkUtil::ConnectionJSRequest("not a url", json::object(), cb); },
             [](auto cb) { NetworkUtil::feedbackRequest("", {}, {}, cb); }}) {
        std::vector<json> seen;
        call([&](const json& reply) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            seen.push_back(reply);
        });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.front(), json({{"error", "Wrong url!"}}));
    }
}

// A row value that cannot be written as JSON leaves the body empty, yet one POST is still made and
// the callback still fires.
TEST(NetworkUtil, BodyThatCannotBeWrittenIsLeftOutAndTheRequestStillGoes) {
    LoopbackServer server;
    server.setReply({201, "{}"});
    Replies<json> replies;
    NetworkUtil::sendToParse(server.base(), "T", "id", {{"bad", std::string("\xff\xfe", 2)}}, replies.collector());
    ASSERT_TRUE(replies.waitFor(1));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests().front().body.empty());
}

// feedbackBody puts "--" before the given boundary, writes each field and then each readable file
// as an "image[]" part, and ends with the closing boundary. The unreadable first file is skipped,
// and the other files keep their order.
TEST(NetworkUtil, FeedbackBodyCarriesFieldsAndReadableAttachments) {
    testsupport::TempDir dir;
    const auto picture = dir.write("a b.png", std::string("PNG\0bytes", 9));
    const auto plain = dir.write("notes", "text");
    const auto missing = dir.path() / "gone.log";
    const std::vector<platform::foundation::URL> files = {
        platform::foundation::URL::fileURL(missing.string()), platform::foundation::URL::fileURL(picture.string()),
        platform::foundation::URL::fileURL(plain.string())};
    const std::string body = NetworkUtil::feedbackBody("Boundary-X", {{"email", "a@b.c"}}, files);
    const std::string escapedDir = platform::foundation::URL::fileURL(dir.path().string(), true).absoluteString().substr(7);
    // Content-Type is "application/" plus the upper-cased extension ("png" becomes "PNG"); a file
    // with no extension gets a bare "application/". The NUL inside the picture shows its bytes are
    // copied as they are.
    const std::string expected =
        "------Boundary-X\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\na@b.c\r\n"
        "------Boundary-X\r\nContent-Disposition: form-data; name=\"image[]\"; filename=\"" + escapedDir +
        "a%20b.png\"\r\nContent-Type: application/PNG\r\n\r\n" + std::string("PNG\0bytes", 9) + "\r\n"
        "------Boundary-X\r\nContent-Disposition: form-data; name=\"image[]\"; filename=\"" + escapedDir +
        "notes\"\r\nContent-Type: application/\r\n\r\ntext\r\n"
        "------Boundary-X--\r\n";
    EXPECT_EQ(body, expected);
    // With no fields and no files, only the closing boundary is left.
    EXPECT_EQ(NetworkUtil::feedbackBody("B", {}, {}), "------B--\r\n");
}

// feedbackRequest picks its own boundary and sends it in the Content-Type header. The server
// splits the form by that boundary, so finding one part named "content" shows the header and the
// body agree.
TEST(NetworkUtil, FeedbackRequestPostsTheMultipartFormWithItsBoundary) {
    LoopbackServer server;
    server.setReply({200, R"({"result":"success"})"});
    Replies<json> replies;
    NetworkUtil::feedbackRequest(server.base() + "/feedback", {{"content", "hello"}}, {}, replies.collector());
    ASSERT_TRUE(replies.waitFor(1));
    EXPECT_EQ(replies.values().front(), json({{"result", "success"}}));
    const auto request = server.requests().front();
    const std::string type = request.header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=----Boundary-";
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    const std::string boundary = type.substr(std::string("multipart/form-data; boundary=----").size());
    // After the four dashes, the boundary is "Boundary-" (9 characters) followed by 36 more, 45 in
    // all.
    EXPECT_EQ(boundary.size(), 45u);
    ASSERT_EQ(request.formParts.size(), 1u);
    EXPECT_EQ(request.formParts.begin()->first, "content");
    EXPECT_EQ(request.formParts.begin()->second.content, "hello");
}

// The log goes under a temporary XDG_DATA_HOME. A 500 reply should give one info line and an empty
// 200 reply one error line, each naming the function.
TEST(NetworkUtil, ConnectionJSRequestLogsEachFailureOnce) {
    testsupport::TempDir data;
    testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data.path().string());
    LoopbackServer server;
    // A status other than 200 is an info line; a body that is not JSON an error line.
    for (const auto& reply : {LoopbackServer::Reply(500, "{}"), LoopbackServer::Reply(200, "")}) {
        server.setReply(reply);
        Replies<json> replies;
        NetworkUtil::ConnectionJSRequest(server.base(), json::object(), replies.collector());
        ASSERT_TRUE(replies.waitFor(1));
    }
    // count flushes the logger first, because lines may still be buffered. It then counts every
    // match, overlapping ones included, by restarting the search one character past each hit.
    const std::string logPath = LogService().logPath;
    const auto count = [&](const std::string& needle) {
        LogService().log->flush();
        int found = 0;
        const std::string text = platform::system::KernelFiles::read(logPath).value_or("");
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++found;
        return found;
    };
    const std::string function = "ConnectionJSRequest(url:jsonString:callback:delegate:)";
    // The main dispatch queue is run until the later error line appears or 5 s pass; only then are
    // the exact counts taken.
    platform::dispatch::runMainUntil([&] { return count("Connect Error! Data Parse Error! - ") == 1; },
                                     std::chrono::seconds(5));
    EXPECT_EQ(count("[info] "), 1);
    EXPECT_EQ(count("Connect Error! ErrorCode:500!"), 1);
    EXPECT_EQ(count("[error] "), 1);
    EXPECT_EQ(count("Connect Error! Data Parse Error! - "), 1);
    // Two failures put the function name in the log exactly twice, which shows neither failure was
    // logged more than once.
    EXPECT_EQ(count(function), 2);
}
