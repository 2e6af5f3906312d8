/*
 * CBOR codec for the helper's frames. parseBounded runs nlohmann's SAX parser with BoundedBuilder
 * as the handler. The builder assembles the json tree itself and refuses nulls, byte strings,
 * non-finite floats, duplicate keys, trailing values and nesting past kMaxDepth. decodeRequest and
 * decodeReply then check the map's keys with hasOnlyKeys and each field's type before moving the
 * fields into a struct. Encoding builds the same maps and serialises them with to_cbor, sending an
 * empty map wherever dict or results is not a map.
 */
#include "platform/ipc/HelperMessage.h"

#include <cmath>
#include <limits>

namespace platform::ipc {

namespace {

using json = nlohmann::json;

// Builds the value tree like the library's own DOM parser, but refuses what a helper message never
// holds and stops at the depth limit before the reader recurses deeper.
class BoundedBuilder {
public:
    // Each SAX callback returns false to stop the parse. fail keeps only the first reason given.
    explicit BoundedBuilder(json& root) : root_(root) {}

    bool null() { return fail("null value"); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const json::string_t&) {
        // CBOR can carry NaN and infinities; refusing them here keeps them out of every decoded
        // field.
        if (!std::isfinite(value)) {
            return fail("non-finite number");
        }
        return put(value);
    }
    bool string(json::string_t& value) { return put(std::move(value)); }
    bool binary(json::binary_t&) { return fail("byte string"); }
    bool start_object(std::size_t) {
        // stack_ holds the open containers, and the check runs before pushing. With kMaxDepth 16,
        // sixteen nested maps or arrays may be open, and opening a seventeenth fails before the
        // parser descends into it.
        if (stack_.size() >= HelperMessageCodec::kMaxDepth) {
            return fail("nested too deeply");
        }
        json* node = put(json::object());
        if (node == nullptr) {
            return false;
        }
        // Pointers in stack_ stay valid because a container gains children only while it is the
        // innermost open one. An array is therefore never appended to while a child of it is still
        // on the stack.
        stack_.push_back(node);
        return true;
    }
    bool key(json::string_t& name) {
        // key only arrives inside a map, so stack_.back() is that map. operator[] creates a null
        // placeholder for slot_ to point at until the value arrives.
        if (stack_.back()->contains(name)) {
            return fail("duplicate key");
        }
        slot_ = &(*stack_.back())[name];
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (stack_.size() >= HelperMessageCodec::kMaxDepth) {
            return fail("nested too deeply");
        }
        json* node = put(json::array());
        if (node == nullptr) {
            return false;
        }
        stack_.push_back(node);
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        return fail(e.what());
    }

    const std::string& error() const { return error_; }

private:
    // Places a value in the innermost open container and returns where it landed, so containers
    // can be pushed. At top level the first value becomes the root and any later one fails. In an
    // array the value is appended, and in a map it fills the slot of the last key.
    template <typename Value>
    json* put(Value&& value) {
        if (stack_.empty()) {
            if (rootSet_) {
                fail("trailing value");
                return nullptr;
            }
            rootSet_ = true;
            root_ = json(std::forward<Value>(value));
            return &root_;
        }
        json* parent = stack_.back();
        if (parent->is_array()) {
            parent->emplace_back(std::forward<Value>(value));
            return &parent->back();
        }
        *slot_ = json(std::forward<Value>(value));
        return slot_;
    }
    // Later failures keep the first reason, so the error names the check that actually stopped the
    // parse.
    bool fail(const std::string& why) {
        if (error_.empty()) {
            error_ = why;
        }
        return false;
    }

    json& root_;
    std::vector<json*> stack_;
    json* slot_ = nullptr;
    bool rootSet_ = false;
    std::string error_;
};

// Passing true as the last argument makes the parser insist that the input is exactly one value.
// Library exceptions become the error text. A false result takes the builder's reason, or a
// generic one when the parser stopped without a reason.
std::optional<json> parseBounded(std::span<const uint8_t> bytes, std::string* error) {
    json root;
    BoundedBuilder builder(root);
    bool ok = false;
    try {
        ok = json::sax_parse(bytes.begin(), bytes.end(), &builder, json::input_format_t::cbor, true);
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return std::nullopt;
    }
    if (!ok) {
        if (error != nullptr) {
            *error = builder.error().empty() ? "malformed message" : builder.error();
        }
        return std::nullopt;
    }
    return root;
}

std::optional<HelperMethod> methodFromName(const std::string& name) {
    // Matches the texts of methodName exactly; any other text is no method.
    for (auto m : {HelperMethod::GetHelperVersion, HelperMethod::HandleEvent, HelperMethod::Uninstall}) {
        if (name == HelperMessageCodec::methodName(m)) {
            return m;
        }
    }
    return std::nullopt;
}

// Checks that `message` is a map holding exactly the allowed keys and every required one.
bool hasOnlyKeys(const json& message, std::initializer_list<const char*> required,
                 std::initializer_list<const char*> optional, std::string& why) {
    // Required keys are checked before unknown ones, so a message that both lacks a field and has
    // an extra one reports the missing field.
    if (!message.is_object()) {
        why = "message is not a map";
        return false;
    }
    for (const char* key : required) {
        if (!message.contains(key)) {
            why = std::string("missing field ") + key;
            return false;
        }
    }
    for (const auto& item : message.items()) {
        bool known = false;
        for (const char* key : required) {
            known = known || item.key() == key;
        }
        for (const char* key : optional) {
            known = known || item.key() == key;
        }
        if (!known) {
            why = "unknown field " + item.key();
            return false;
        }
    }
    return true;
}

template <typename T>
std::optional<T> reject(std::string* error, const std::string& why) {
    // Writes the reason only when the caller asked for one.
    if (error != nullptr) {
        *error = why;
    }
    return std::nullopt;
}

}  // namespace

// CBOR gives non-negative integers as number_unsigned and negative ones as number_integer, so each
// kind gets its own range check. For example, 2147483648 is refused and -2147483648 is accepted.
// Floats, even a whole one such as 3.0, fall through to nothing.
std::optional<int32_t> readInt32(const Dictionary& value) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            return static_cast<int32_t>(v);
        }
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
            return static_cast<int32_t>(v);
        }
    }
    return std::nullopt;
}

const char* HelperMessageCodec::methodName(HelperMethod method) {
    switch (method) {
        case HelperMethod::GetHelperVersion:
            return "getHelperVersion";
        case HelperMethod::HandleEvent:
            return "handleEvent";
        case HelperMethod::Uninstall:
            return "uninstall";
    }
    // The empty text for a value outside the enum matches no method name, so a request carrying it
    // fails to decode.
    return "";
}

std::vector<uint8_t> HelperMessageCodec::encodeRequest(const HelperRequest& request) {
    json message = {{"id", request.id},
                    {"method", methodName(request.method)},
                    {"event", request.event},
                    {"dict", request.dict.is_object() ? request.dict : json::object()}};
    return json::to_cbor(message);
}

std::vector<uint8_t> HelperMessageCodec::encodeReply(const HelperReply& reply) {
    json message = {{"id", reply.id},
                    {"success", reply.success},
                    {"code", reply.code},
                    {"results", reply.results.is_object() ? reply.results : json::object()}};
    // The field is written only when true; decodeReply reads an absent key as false.
    if (reply.ignored) {
        message["ignored"] = true;
    }
    return json::to_cbor(message);
}

std::optional<HelperRequest> HelperMessageCodec::decodeRequest(std::span<const uint8_t> bytes,
                                                               std::string* error) {
    auto message = parseBounded(bytes, error);
    if (!message) {
        return std::nullopt;
    }
    std::string why;
    if (!hasOnlyKeys(*message, {"id", "method", "event", "dict"}, {}, why)) {
        return reject<HelperRequest>(error, why);
    }
    // hasOnlyKeys has proved the key exists, so this operator[] on the non-const message finds it
    // rather than inserting a null.
    const json& id = (*message)["id"];
    // Negative and fractional ids are refused.
    if (!id.is_number_unsigned()) {
        return reject<HelperRequest>(error, "id is not an unsigned number");
    }
    const json& method = (*message)["method"];
    const auto known = method.is_string() ? methodFromName(method.get<std::string>()) : std::nullopt;
    if (!known) {
        return reject<HelperRequest>(error, "unknown method");
    }
    const auto event = readInt32((*message)["event"]);
    if (!event) {
        return reject<HelperRequest>(error, "event is not a 32-bit number");
    }
    // A non-const reference, so the map can be moved into the request instead of copied.
    json& dict = (*message)["dict"];
    if (!dict.is_object()) {
        return reject<HelperRequest>(error, "dict is not a map");
    }
    HelperRequest request;
    request.id = id.get<uint64_t>();
    request.method = *known;
    request.event = *event;
    request.dict = std::move(dict);
    return request;
}

std::optional<HelperReply> HelperMessageCodec::decodeReply(std::span<const uint8_t> bytes,
                                                           std::string* error) {
    auto message = parseBounded(bytes, error);
    if (!message) {
        return std::nullopt;
    }
    std::string why;
    if (!hasOnlyKeys(*message, {"id", "success", "code", "results"}, {"ignored"}, why)) {
        return reject<HelperReply>(error, why);
    }
    const json& id = (*message)["id"];
    if (!id.is_number_unsigned()) {
        return reject<HelperReply>(error, "id is not an unsigned number");
    }
    const json& success = (*message)["success"];
    if (!success.is_boolean()) {
        return reject<HelperReply>(error, "success is not a boolean");
    }
    const auto code = readInt32((*message)["code"]);
    if (!code) {
        return reject<HelperReply>(error, "code is not a 32-bit number");
    }
    json& results = (*message)["results"];
    if (!results.is_object()) {
        return reject<HelperReply>(error, "results is not a map");
    }
    HelperReply reply;
    // Optional key, so it is looked up with contains before it is read.
    if (message->contains("ignored")) {
        const json& ignored = (*message)["ignored"];
        if (!ignored.is_boolean()) {
            return reject<HelperReply>(error, "ignored is not a boolean");
        }
        reply.ignored = ignored.get<bool>();
    }
    reply.id = id.get<uint64_t>();
    reply.success = success.get<bool>();
    reply.code = *code;
    reply.results = std::move(results);
    return reply;
}

}  // namespace platform::ipc
