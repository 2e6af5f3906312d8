#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform::ipc {

// Requests and replies carry property-list shaped values: maps with text keys, texts, numbers,
// booleans and arrays.
using Dictionary = nlohmann::json;

enum class HelperHanldeEventID : int32_t { Delete = 1, Shred = 2, Maintenance = 3, CloseHelper = 4 };

enum class HelperEventErrorID : int32_t {
    Success = 1,
    OverTime = 2,
    DeleteError = 3,
    NoCause = 4,
    ShreadFail = 5,
    MoveFail = 6,
};

// Reply codes of the maintenance operations that have no name of their own.
inline constexpr int32_t kDnsFlushFailedCode = 7;
inline constexpr int32_t kCacheFlushFailedCode = 8;

// Per-path "DeleteStatus" values in a result entry.
inline constexpr int32_t kPathDone = 1;
inline constexpr int32_t kPathFailed = 3;
inline constexpr int32_t kPathShredFailed = 5;

namespace keys {
inline constexpr const char* DeleteStatus = "DeleteStatus";
inline constexpr const char* DeleteDesc = "DeleteDesc";
inline constexpr const char* Path = "Path";
inline constexpr const char* OperationValue = "OperationValue";
inline constexpr const char* ToPath = "ToPath";
}  // namespace keys

using VersionReply = std::function<void(const std::string& version)>;
using HandleEventReply = std::function<void(bool success, int32_t code, const Dictionary& results)>;
using UninstallReply = std::function<void(bool success, const std::string& message)>;
// Runs instead of the reply when none can come: the connection was lost or could not send,
// the helper ignored the request (unknown event or operation), or it exited as asked.
using RequestFailed = std::function<void(const std::string& reason)>;

// The one interface between the engine and the privileged helper. On the engine's side it is a
// proxy over the helper's socket; on the helper's side the object that serves the requests.
// For every call exactly one of the reply and `failed` runs, once; on the engine's side on the
// connection's reader thread, never on the main queue.
class HelperProtocol {
public:
    virtual ~HelperProtocol() = default;
    virtual void getHelperVersion(VersionReply reply, RequestFailed failed) = 0;
    virtual void handleEvent(int32_t event, const Dictionary& eventDict, HandleEventReply reply,
                             RequestFailed failed) = 0;
    virtual void uninstall(UninstallReply reply, RequestFailed failed) = 0;
};

// Reads a request or reply number as a 32-bit integer; texts, booleans, fractions and values
// outside the range read as nothing.
std::optional<int32_t> readInt32(const Dictionary& value);

}  // namespace platform::ipc
