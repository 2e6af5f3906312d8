/*
 * Tests the multipart helpers. createMultiPartPost turns a property map into a Content-Type header
 * and a body, and makes its own boundary when none is given. multipartPost sends that body to a
 * URL and hands exactly one JSON object to its collector: {"data": parsed reply} or {"error":
 * message}. A LoopbackServer scripts the replies and records the requests, and Replies::waitFor
 * blocks until the given number of callbacks has arrived.
 */
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "Util/UploadFileUtils.h"

using app::UploadFileUtils;
using nlohmann::json;
using platform::foundation::PropertyList;

TEST(UploadFileUtils, BodyIsExactlyThePartsOfTextAndDataValues) {
    const std::string b = "BOUNDARY";
    // With no values the body is only the closing delimiter, with no parts before it.
    EXPECT_EQ(UploadFileUtils::createMultiPartPost({}, b).body, "--BOUNDARY--\r\n");

    const PropertyList::Data bytes = {0x00, 0xff, 0x0d, 0x0a, 0x80};
    // Of these five values, only the text "content" and the data "log" become parts; the number,
    // the boolean and the empty array are left out of the body.
    const auto post = UploadFileUtils::createMultiPartPost(
        {{"content", "abc"}, {"count", 3}, {"flag", true}, {"log", bytes}, {"list", PropertyList::Array{}}}, b);
    EXPECT_EQ(post.headers, (std::map<std::string, std::string>{{"Content-Type", "multipart/form-data; boundary=BOUNDARY"}}));
    // Each part is "--boundary", a Content-Disposition line whose name is followed by ";", a blank
    // line, the raw value and CRLF. The expected data is built with an explicit length of 5, so
    // its leading zero byte is kept.
    EXPECT_EQ(post.body,
              "--BOUNDARY\r\nContent-Disposition: form-data; name=\"content\";\r\n\r\nabc\r\n"
              "--BOUNDARY\r\nContent-Disposition: form-data; name=\"log\";\r\n\r\n" +
                  std::string("\x00\xff\r\n\x80", 5) + "\r\n--BOUNDARY--\r\n");
}

TEST(UploadFileUtils, EachPostGetsAFreshBoundary) {
    const auto first = UploadFileUtils::createMultiPartPost({});
    const auto second = UploadFileUtils::createMultiPartPost({});
    const std::string prefix = "multipart/form-data; boundary=";
    const std::string boundary = first.headers.at("Content-Type").substr(prefix.size());
    // A generated boundary is 63 characters long and starts with the dash run checked on the next
    // line.
    EXPECT_EQ(boundary.size(), 63u);
    EXPECT_EQ(boundary.rfind("---------------------------", 0), 0u);
    EXPECT_EQ(first.body, "--" + boundary + "--\r\n");
    // Two calls give different headers, so each post draws a new boundary.
    EXPECT_NE(first.headers, second.headers);
}

TEST(UploadFileUtils, RepliesAreParsedWhateverTheStatusAndScalarsAreAccepted) {
    struct Case {
        int status;
        std::string body;
        json expected;
    };
    LoopbackServer server;
    // A 500 status still yields "data", and a bare JSON scalar is accepted. An empty or non-JSON
    // body becomes the single key "error" with "Parse Error".
    for (const auto& c : std::vector<Case>{{200, "true", json{{"data", true}}},
                                           {200, R"({"result":"success"})", json{{"data", {{"result", "success"}}}}},
                                           {500, R"({"result":"fail"})", json{{"data", {{"result", "fail"}}}}},
                                           {200, "", json{{"error", "Parse Error"}}},
                                           {200, "<html>", json{{"error", "Parse Error"}}}}) {
        SCOPED_TRACE(c.body);
        server.setReply({c.status, c.body});
        Replies<json> replies;
        UploadFileUtils::multipartPost(server.base() + "/feedback", {{"email", "a@b.c"}}, replies.collector());
        // ASSERT stops the loop if no reply arrives in time, so front() is never read on an empty
        // list.
        ASSERT_TRUE(replies.waitFor(1));
        EXPECT_EQ(replies.values().front(), c.expected);
    }
    // Only the last case's request is inspected; every case posts the same form to the same path.
    const auto request = server.requests().back();
    EXPECT_EQ(request.path, "/feedback");
    EXPECT_NE(request.header("Content-Type").find("boundary=---------------------------"), std::string::npos);
    // The server's form parser does not read a name followed by ";" (the exact bytes are checked
    // above), but it finds the one part and its content.
    ASSERT_EQ(request.formParts.size(), 1u);
    EXPECT_EQ(request.formParts.begin()->second.content, "a@b.c");
}

TEST(UploadFileUtils, FailuresReachFinishOnceAsErrors) {
    // timeout() returns an assignable setting that stays set for the rest of the test process. 300
    // ms lets the stalled server, which delays its reply by 20 s, count as a failure quickly.
    UploadFileUtils::timeout() = std::chrono::milliseconds(300);
    Replies<json> refused, invalid, stalled;
    UploadFileUtils::multipartPost("http://127.0.0.1:1/", {}, refused.collector());
    UploadFileUtils::multipartPost("no url at all", {}, invalid.collector());
    LoopbackServer server;
    server.setReply({200, "{}", "application/json", "", std::chrono::seconds(20)});
    UploadFileUtils::multipartPost(server.base(), {}, stalled.collector());
    // A refused connection, an unparsable URL and a timeout each reach the collector once, as an
    // object holding only a non-empty "error".
    for (auto* replies : {&refused, &invalid, &stalled}) {
        ASSERT_TRUE(replies->waitFor(1));
        const json reply = replies->values().front();
        ASSERT_TRUE(reply.contains("error"));
        EXPECT_FALSE(reply["error"].get<std::string>().empty());
        EXPECT_EQ(reply.size(), 1u);
    }
}
