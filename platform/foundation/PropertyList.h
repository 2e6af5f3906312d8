#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::foundation {

// A typed property-list value: boolean, integer, real, text, data, date, array, dictionary, or the
// UID of keyed archives. Types are kept exactly: an integer never reads as a real or a text.
class PropertyList {
public:
    enum class Type { Boolean, Integer, Real, String, Data, Date, Array, Dictionary, Uid };
    enum class Format { Xml, Binary };

    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList>;
    using Data = std::vector<std::uint8_t>;
    using Date = std::chrono::system_clock::time_point;
    struct Uid {
        std::uint64_t value = 0;
        bool operator==(const Uid&) const = default;
    };

    // An empty dictionary.
    PropertyList() : value_(Dictionary{}) {}
    PropertyList(bool value) : value_(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    PropertyList(T value) : value_(static_cast<std::int64_t>(value)) {}
    PropertyList(double value) : value_(value) {}
    PropertyList(std::string value) : value_(std::move(value)) {}
    PropertyList(const char* value) : value_(std::string(value)) {}
    PropertyList(Data value) : value_(std::move(value)) {}
    PropertyList(Date value) : value_(value) {}
    PropertyList(Array value) : value_(std::move(value)) {}
    PropertyList(Dictionary value) : value_(std::move(value)) {}
    PropertyList(Uid value) : value_(value) {}

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isArray() const { return type() == Type::Array; }

    // Each accessor answers only for its own type.
    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const;
    std::optional<double> real() const;
    const std::string* string() const { return std::get_if<std::string>(&value_); }
    const Data* data() const { return std::get_if<Data>(&value_); }
    std::optional<Date> date() const;
    std::optional<Uid> uid() const;
    const Array* array() const { return std::get_if<Array>(&value_); }
    Array* array() { return std::get_if<Array>(&value_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value_); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&value_); }

    // The value under `key` of a dictionary; nullptr for a missing key or a value that is no dictionary.
    const PropertyList* get(const std::string& key) const;

    bool operator==(const PropertyList& other) const { return value_ == other.value_; }

    // Reads XML or binary form; nothing for bytes that are no property list.
    static std::optional<PropertyList> parse(std::string_view bytes);
    static std::optional<PropertyList> readFile(const std::string& path);
    std::optional<std::string> serialize(Format format) const;
    // Writes through a temporary file in the same folder, flushed and renamed over the target, so a
    // reader sees the old or the new file, never a part. An existing file keeps its mode.
    bool writeFile(const std::string& path, Format format) const;

private:
    // Same order as Type.
    std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary, Uid> value_;
};

}  // namespace platform::foundation
