#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ipc/HelperProtocol.h"

namespace platform::ipc {

enum class HelperMethod { GetHelperVersion, HandleEvent, Uninstall };

// One request frame: {id, method, event, dict}.
struct HelperRequest {
    uint64_t id = 0;
    HelperMethod method = HelperMethod::HandleEvent;
    int32_t event = 0;
    Dictionary dict = Dictionary::object();
};

// One reply frame: {id, success, code, results}; `ignored` marks a request the helper did not act
// on, so the sender learns that no reply will come.
struct HelperReply {
    uint64_t id = 0;
    bool success = false;
    int32_t code = 0;
    Dictionary results = Dictionary::object();
    bool ignored = false;
};

// Keys of the results of the two calls that answer with text.
inline constexpr const char* kVersionKey = "Version";
inline constexpr const char* kMessageKey = "Message";

// CBOR encoding of the helper's messages. Decoding never trusts the peer: every field is checked
// for presence and type, unknown fields, nulls, byte strings, non-finite numbers, duplicate keys
// and nesting deeper than kMaxDepth are refused (the depth check stops the parser before it
// recurses further).
class HelperMessageCodec {
public:
    static constexpr size_t kMaxDepth = 16;

    static std::vector<uint8_t> encodeRequest(const HelperRequest& request);
    static std::vector<uint8_t> encodeReply(const HelperReply& reply);
    static std::optional<HelperRequest> decodeRequest(std::span<const uint8_t> bytes,
                                                      std::string* error = nullptr);
    static std::optional<HelperReply> decodeReply(std::span<const uint8_t> bytes,
                                                  std::string* error = nullptr);
    static const char* methodName(HelperMethod method);
};

}  // namespace platform::ipc
