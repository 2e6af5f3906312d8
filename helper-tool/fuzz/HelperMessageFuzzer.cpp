// libFuzzer entry: whatever bytes a peer sends, the decoders answer a value or nothing, never crash,
// and a decoded request survives a round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/ipc/HelperMessage.h"

using platform::ipc::HelperMessageCodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (const auto request = HelperMessageCodec::decodeRequest(bytes)) {
        const auto again = HelperMessageCodec::decodeRequest(HelperMessageCodec::encodeRequest(*request));
        if (!again || again->id != request->id || again->event != request->event ||
            again->dict != request->dict) {
            std::abort();
        }
    }
    if (const auto reply = HelperMessageCodec::decodeReply(bytes)) {
        const auto again = HelperMessageCodec::decodeReply(HelperMessageCodec::encodeReply(*reply));
        if (!again || again->id != reply->id || again->results != reply->results) {
            std::abort();
        }
    }
    return 0;
}
