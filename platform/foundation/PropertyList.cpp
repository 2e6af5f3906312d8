/*
 * Converts between PropertyList values and libplist node trees, so values can be read from and
 * written to XML or binary property lists in memory or on disk. parse passes the bytes to
 * libplist, hands the root node to a PlistPtr, and walks the tree with fromNode. serialize works
 * the other way: it builds a tree with toNode, asks libplist for XML or binary bytes, and copies
 * them into a string. Dates are shifted between the Unix epoch and the property-list reference
 * date in both directions. If any nested element cannot be converted, parsing gives no value at
 * all rather than a partial one.
 */
#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/foundation/AtomicFile.h"

namespace platform::foundation {

namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr std::int64_t kReferenceDateOffset = 978307200;

// Lets a unique_ptr own a libplist node and release it with plist_free when the pointer goes out
// of scope.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Recursively copies a libplist node into a PropertyList without taking ownership; the caller
// keeps and frees the tree. `depth` is 0 at the root and grows by one per container level, so at
// most 513 levels are accepted. A null node, an unknown node type, or any failing child makes the
// whole result empty.
std::optional<PropertyList> fromNode(plist_t node, int depth) {
    // Nested containers deeper than this are refused rather than risking the stack.
    if (node == nullptr || depth > 512) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return PropertyList(value != 0);
        }
        case PLIST_UINT: {
            // Integers of either sign arrive as PLIST_UINT holding the two's-complement bits.
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // The cast keeps the bits, so a stored 18446744073709551615 reads back as -1. toNode's
            // cast back to uint64_t restores the same bits.
            return PropertyList(static_cast<std::int64_t>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return PropertyList(value);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t length = 0;
            // The explicit length keeps embedded NUL bytes, and a null pointer becomes the empty
            // string. Dictionary keys held as PLIST_KEY also arrive here as ordinary strings.
            const char* text = plist_get_string_ptr(node, &length);
            return PropertyList(std::string(text ? text : "", text ? length : 0));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            PropertyList::Data data;
            // Empty data gives an empty vector without reading through the pointer.
            if (bytes && length) data.assign(bytes, bytes + length);
            return PropertyList(std::move(data));
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t micros = 0;
            plist_get_date_val(node, &seconds, &micros);
            // A stored date of 0 seconds and 0 microseconds becomes 978307200 s after the Unix
            // epoch, which is the reference date. duration_cast then fits the sum to the system
            // clock's tick.
            const auto since = std::chrono::seconds(static_cast<std::int64_t>(seconds) + kReferenceDateOffset) +
                               std::chrono::microseconds(micros);
            return PropertyList(PropertyList::Date(std::chrono::duration_cast<PropertyList::Date::duration>(since)));
        }
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return PropertyList(PropertyList::Uid{value});
        }
        case PLIST_ARRAY: {
            PropertyList::Array items;
            const uint32_t count = plist_array_get_size(node);
            items.reserve(count);
            // The first child that fails to convert aborts the whole array.
            for (uint32_t i = 0; i < count; ++i) {
                auto item = fromNode(plist_array_get_item(node, i), depth + 1);
                if (!item) return std::nullopt;
                items.push_back(std::move(*item));
            }
            return PropertyList(std::move(items));
        }
        case PLIST_DICT: {
            PropertyList::Dictionary entries;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            // If the library did not create an iterator, the result is an empty dictionary rather
            // than a failure.
            if (iterator == nullptr) return PropertyList(std::move(entries));
            bool ok = true;
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                // A null key marks the end of the entries. Each key is copied into a std::string
                // and then released with std::free, as this loop owns it.
                plist_dict_next_item(node, iterator, &key, &value);
                if (key == nullptr) break;
                std::string name(key);
                std::free(key);
                auto item = fromNode(value, depth + 1);
                if (!item) {
                    ok = false;
                    break;
                }
                // If a key appears twice, the later value replaces the earlier one.
                entries.insert_or_assign(std::move(name), std::move(*item));
            }
            // The iterator is freed on both the normal end and the early break, before the failure
            // is reported.
            std::free(iterator);
            if (!ok) return std::nullopt;
            return PropertyList(std::move(entries));
        }
        default:
            return std::nullopt;
    }
}

// Builds a new tree that the caller owns; serialize wraps it in a PlistPtr. Containers take the
// child nodes appended to them. Integers are stored as their uint64_t bit pattern, the inverse of
// fromNode.
plist_t toNode(const PropertyList& value) {
    switch (value.type()) {
        case PropertyList::Type::Boolean:
            return plist_new_bool(*value.boolean() ? 1 : 0);
        case PropertyList::Type::Integer:
            return plist_new_uint(static_cast<uint64_t>(*value.integer()));
        case PropertyList::Type::Real:
            return plist_new_real(*value.real());
        case PropertyList::Type::String:
            return plist_new_string(value.string()->c_str());
        case PropertyList::Type::Data: {
            const auto& bytes = *value.data();
            return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        case PropertyList::Type::Date: {
            // Subtracting the reference-date offset in microseconds gives the time relative to
            // 2001-01-01. For example, one microsecond before that date gives -1.
            const auto micros =
                std::chrono::duration_cast<std::chrono::microseconds>(value.date()->time_since_epoch()).count() -
                kReferenceDateOffset * 1000000;
            std::int64_t seconds = micros / 1000000;
            std::int64_t rest = micros % 1000000;
            // Floors toward negative infinity, so the microsecond part always lies in 0..999999:
            // -1 µs becomes seconds -1, rest 999999.
            if (rest < 0) {
                rest += 1000000;
                seconds -= 1;
            }
            return plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(rest));
        }
        case PropertyList::Type::Uid:
            return plist_new_uid(value.uid()->value);
        case PropertyList::Type::Array: {
            plist_t node = plist_new_array();
            for (const auto& item : *value.array()) plist_array_append_item(node, toNode(item));
            return node;
        }
        case PropertyList::Type::Dictionary: {
            plist_t node = plist_new_dict();
            // Entries are added in the map's sorted key order.
            for (const auto& [key, item] : *value.dictionary()) plist_dict_set_item(node, key.c_str(), toNode(item));
            return node;
        }
    }
    // Only reached for a type() outside the enumeration; serialize then returns nothing.
    return nullptr;
}

}  // namespace

// The scalar accessors return copies wrapped in optional, while the header's pointer accessors
// give access to the larger alternatives without copying.
std::optional<bool> PropertyList::boolean() const {
    if (const auto* v = std::get_if<bool>(&value_)) return *v;
    return std::nullopt;
}

std::optional<std::int64_t> PropertyList::integer() const {
    if (const auto* v = std::get_if<std::int64_t>(&value_)) return *v;
    return std::nullopt;
}

std::optional<double> PropertyList::real() const {
    if (const auto* v = std::get_if<double>(&value_)) return *v;
    return std::nullopt;
}

std::optional<PropertyList::Date> PropertyList::date() const {
    if (const auto* v = std::get_if<Date>(&value_)) return *v;
    return std::nullopt;
}

std::optional<PropertyList::Uid> PropertyList::uid() const {
    if (const auto* v = std::get_if<Uid>(&value_)) return *v;
    return std::nullopt;
}

// Gives nullptr when this value is not a dictionary or lacks the key. The pointer refers into this
// object's map and stays valid only while that entry exists.
const PropertyList* PropertyList::get(const std::string& key) const {
    const auto* entries = dictionary();
    if (entries == nullptr) return nullptr;
    const auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

std::optional<PropertyList> PropertyList::parse(std::string_view bytes) {
    // libplist takes a 32-bit length, so longer input is refused here rather than truncated by the
    // cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owner(root);
    // If libplist produced no root, fromNode returns nothing. Otherwise everything is copied out
    // before `owner` frees the tree on return.
    return fromNode(root, 0);
}

std::optional<PropertyList> PropertyList::readFile(const std::string& path) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) return std::nullopt;
    // An unreadable file gives nothing, the same as bytes that do not parse.
    return parse(bytes);
}

std::optional<std::string> PropertyList::serialize(Format format) const {
    PlistPtr root(toNode(*this));
    if (!root) return std::nullopt;
    char* buffer = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml) {
        plist_to_xml(root.get(), &buffer, &length);
    } else {
        plist_to_bin(root.get(), &buffer, &length);
    }
    // If libplist gives no buffer, serializing fails. Otherwise the bytes are copied out and the
    // buffer is released by the free function matching its format.
    if (buffer == nullptr) return std::nullopt;
    std::string out(buffer, length);
    if (format == Format::Xml) {
        plist_to_xml_free(buffer);
    } else {
        plist_to_bin_free(buffer);
    }
    return out;
}

bool PropertyList::writeFile(const std::string& path, Format format) const {
    const auto bytes = serialize(format);
    // If serialization fails, the target file is never touched.
    return bytes && writeFileAtomically(path, *bytes);
}

}  // namespace platform::foundation
