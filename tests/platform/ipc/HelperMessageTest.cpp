/*
 * Tests HelperMessageCodec's CBOR encoding of requests and replies, the decoder's strict schema
 * checks, readInt32, and FrameChannel's length-prefixed frames with a size cap. Round-trip tests
 * encode, decode and compare every field. Refusal tests build bad input by editing a valid request
 * and expect an error text for each one. FrameChannel is tried over a socket pair, with one end
 * writing and the other reading.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/ipc/FrameChannel.h"
#include "platform/ipc/HelperMessage.h"

using namespace platform::ipc;
using json = nlohmann::json;

namespace {

// Encodes with nlohmann's to_cbor, so the decoder is fed raw input built without the codec.
std::vector<uint8_t> cbor(const json& value) {
    return json::to_cbor(value);
}

// A request the decoder accepts. Each refusal case changes or removes one field of it.
json validRequest() {
    return {{"id", 7}, {"method", "handleEvent"}, {"event", 1}, {"dict", json::object()}};
}

}  // namespace

TEST(HelperMessage, RequestsOfEveryEventSurviveARoundTrip) {
    struct Case {
        HelperMethod method;
        int32_t event;
        json dict;
    };
    // The cases cover paths with spaces, nested values of mixed types, an empty dict, a negative
    // event, and the two methods other than handleEvent with event 0.
    const std::vector<Case> cases = {
        {HelperMethod::HandleEvent, 1, {{"/var/cache/a", {{"0", 0}, {"1", 5}}}, {"/tmp/b c", {{"0", 1}}}}},
        {HelperMethod::HandleEvent, 2, {{"/root/secret.txt", json::object()}}},
        {HelperMethod::HandleEvent, 3, {{"OperationValue", 1}}},
        {HelperMethod::HandleEvent,
         3,
         {{"OperationValue", 4},
          {"/Library/Spotlight/x.mdimporter", {{"ToPath", "/Library/Spotlight Disabled/x.mdimporter"}}}}},
        {HelperMethod::HandleEvent, 4, json::object()},
        {HelperMethod::HandleEvent, -3, {{"nested", {{"list", {1, -2, 2.5, "text", true}}}}}},
        {HelperMethod::GetHelperVersion, 0, json::object()},
        {HelperMethod::Uninstall, 0, json::object()},
    };
    // Ids start ten below the uint64 maximum and count up, so ids above the int64 range must
    // survive.
    uint64_t id = std::numeric_limits<uint64_t>::max() - 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dict.dump());
        HelperRequest request{id++, c.method, c.event, c.dict};
        std::string error;
        const auto decoded =
            HelperMessageCodec::decodeRequest(HelperMessageCodec::encodeRequest(request), &error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->id, request.id);
        EXPECT_EQ(decoded->method, request.method);
        EXPECT_EQ(decoded->event, request.event);
        EXPECT_EQ(decoded->dict, request.dict);
    }
}

TEST(HelperMessage, RepliesSurviveARoundTrip) {
    // The cases mix success and failure, filled and empty results, and differing codes.
    const std::vector<HelperReply> cases = {
        {1, true, 1, {{"/a", {{"0", 3}, {"DeleteStatus", 1}}}}, false},
        {2, false, 3, {{"/a", {{"DeleteStatus", 3}, {"DeleteDesc", "No such file or directory"}}}}, false},
        {3, false, 5, {{"/b", {{"DeleteStatus", 5}, {"DeleteDesc", "size error!"}, {"Path", "/b"}}}}, false},
        {4, false, 8, json::object(), false},
        {5, true, 1, {{"Version", "1.0.0"}}, false},
        {6, false, 0, json::object(), true},
    };
    for (const auto& reply : cases) {
        SCOPED_TRACE(reply.id);
        std::string error;
        const auto decoded = HelperMessageCodec::decodeReply(HelperMessageCodec::encodeReply(reply), &error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->id, reply.id);
        EXPECT_EQ(decoded->success, reply.success);
        EXPECT_EQ(decoded->code, reply.code);
        EXPECT_EQ(decoded->results, reply.results);
        EXPECT_EQ(decoded->ignored, reply.ignored);
    }
}

TEST(HelperMessage, DecoderRefusesWhatTheSchemaDoesNotAllow) {
    // with replaces one field of the valid request and without removes one. nested builds an
    // object that many levels deep, wrapping each level under "k".
    auto with = [](const char* key, json value) {
        json request = validRequest();
        request[key] = std::move(value);
        return cbor(request);
    };
    auto without = [](const char* key) {
        json request = validRequest();
        request.erase(key);
        return cbor(request);
    };
    auto nested = [](int depth) {
        json value = json::object();
        for (int i = 0; i < depth; ++i) {
            value = json{{"k", value}};
        }
        return value;
    };
    // One byte after a whole message must cause a refusal, so the decoder has to consume the input
    // exactly.
    const std::vector<uint8_t> whole = cbor(validRequest());
    std::vector<uint8_t> trailing = whole;
    trailing.push_back(0x00);
    // {"id": 1, "id": 2, ...}: a duplicate key must not silently pick one.
    std::vector<uint8_t> duplicate = {0xA5, 0x62, 'i', 'd', 0x01, 0x62, 'i', 'd', 0x02};
    // The rest of a valid request, with the first byte of its encoding skipped so that only its
    // entries follow the hand-written id pairs.
    const std::vector<uint8_t> tail =
        cbor(json{{"method", "handleEvent"}, {"event", 1}, {"dict", json::object()}});
    duplicate.insert(duplicate.end(), tail.begin() + 1, tail.end());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each case must fail with a message. Types are strict, so a text or negative id, a fractional
    // event, or an event past 32 bits is refused rather than converted. For depth,
    // nested(kMaxDepth - 1) inside dict makes kMaxDepth + 1 objects counting the request itself.
    // The call below, with kMaxDepth - 2, is the deepest that still passes.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not cbor", {0xFF, 0x00, 0x13}},
        {"truncated", std::vector<uint8_t>(whole.begin(), whole.end() - 3)},
        {"array", cbor(json::array({1, 2}))},
        {"missing id", without("id")},
        {"missing dict", without("dict")},
        {"negative id", with("id", -1)},
        {"text id", with("id", "7")},
        {"unknown method", with("method", "rm -rf")},
        {"event beyond 32 bits", with("event", int64_t{1} << 40)},
        {"fractional event", with("event", 1.5)},
        {"dict is a list", with("dict", json::array())},
        {"unknown field", with("extra", 1)},
        {"null inside dict", with("dict", {{"/a", nullptr}})},
        {"byte string", with("dict", {{"/a", json::binary({1, 2, 3})}})},
        {"nested too deeply", with("dict", nested(static_cast<int>(HelperMessageCodec::kMaxDepth) - 1))},
        {"trailing bytes", trailing},
        {"duplicate key", duplicate},
        // {"id": 1, "method": "handleEvent", "event": 1, "dict": {"x": NaN as a half float}}
        {"not a number",
         [] {
             // Joins the encoded keys and values after a hand-written first byte, so the last
             // value can be appended as raw bytes.
             std::vector<uint8_t> bytes = {0xA4};
             for (const auto& part :
                  {cbor(json("id")), cbor(json(1)), cbor(json("method")), cbor(json("handleEvent")),
                   cbor(json("event")), cbor(json(1)), cbor(json("dict"))}) {
                 bytes.insert(bytes.end(), part.begin(), part.end());
             }
             bytes.insert(bytes.end(), {0xA1, 0x61, 'x', 0xF9, 0x7E, 0x00});
             return bytes;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(HelperMessageCodec::decodeRequest(c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
    // The deepest nesting allowed still decodes.
    EXPECT_TRUE(HelperMessageCodec::decodeRequest(
        with("dict", nested(static_cast<int>(HelperMessageCodec::kMaxDepth) - 2))));
}

TEST(HelperMessage, ReplyDecoderChecksItsFields) {
    // Each case alters one field of this reply. "ignored" may be left out, as here, but must be a
    // boolean when present.
    const json valid = {{"id", 1}, {"success", true}, {"code", 1}, {"results", json::object()}};
    struct Case {
        const char* name;
        json message;
    };
    json textSuccess = valid;
    textSuccess["success"] = "yes";
    json missingCode = valid;
    missingCode.erase("code");
    json listResults = valid;
    listResults["results"] = json::array();
    json textIgnored = valid;
    textIgnored["ignored"] = 1;
    for (const auto& c : std::vector<Case>{{"success as text", textSuccess},
                                           {"missing code", missingCode},
                                           {"results as list", listResults},
                                           {"ignored as number", textIgnored}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(HelperMessageCodec::decodeReply(cbor(c.message)));
    }
    EXPECT_TRUE(HelperMessageCodec::decodeReply(cbor(valid)));
}

TEST(HelperMessage, ReadInt32AcceptsOnlyWholeNumbersInRange) {
    // Only integer-typed JSON within int32 range passes. 4.0, "4" and true are refused even though
    // each could be read as a number.
    EXPECT_EQ(readInt32(json(4)), 4);
    EXPECT_EQ(readInt32(json(-2)), -2);
    EXPECT_EQ(readInt32(json(std::numeric_limits<int32_t>::max())), std::numeric_limits<int32_t>::max());
    EXPECT_FALSE(readInt32(json(int64_t{std::numeric_limits<int32_t>::max()} + 1)));
    EXPECT_FALSE(readInt32(json(4.0)));
    EXPECT_FALSE(readInt32(json("4")));
    EXPECT_FALSE(readInt32(json(true)));
}

TEST(FrameChannel, CarriesFramesAndRefusesOneOverTheCap) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Both ends cap frames at 16 bytes, so 17 is the first size over the cap.
    FrameChannel writer{UnixSocket(fds[0]), 16};
    FrameChannel reader{UnixSocket(fds[1]), 16};

    const std::vector<uint8_t> small = {1, 2, 3};
    ASSERT_TRUE(writer.write(small));
    // An empty frame is legal and arrives as an empty vector.
    ASSERT_TRUE(writer.write(std::vector<uint8_t>{}));
    EXPECT_FALSE(writer.write(std::vector<uint8_t>(17, 0))) << "the writer keeps to the cap too";
    std::vector<uint8_t> frame;
    ASSERT_EQ(reader.read(frame), FrameChannel::ReadStatus::Frame);
    EXPECT_EQ(frame, small);
    ASSERT_EQ(reader.read(frame), FrameChannel::ReadStatus::Frame);
    EXPECT_TRUE(frame.empty());

    // A peer that announces more than the cap is stopped at the header, before any allocation.
    const auto header = FrameChannel::encodeLength(0x7FFFFFFF);
    // Writes only the header, straight to the writer's socket and around the channel's own cap
    // check, so only the reader's check can stop it.
    ASSERT_EQ(::write(writer.socket().fd(), header.data(), header.size()), 4);
    EXPECT_EQ(reader.read(frame), FrameChannel::ReadStatus::TooLarge);

    // After shutdown the reader meets end of stream and reports Closed, not a failed frame.
    writer.shutdown();
    EXPECT_EQ(reader.read(frame), FrameChannel::ReadStatus::Closed);
}
