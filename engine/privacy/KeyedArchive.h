#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/foundation/PropertyList.h"

namespace kelvra {

// A keyed archive: a property list whose "$objects" array holds every object once and whose
// objects name each other by UID; "$top"/"root" names the root. Decoding follows the links into a
// plain property list: dictionaries from "NS.keys"/"NS.objects", arrays from "NS.objects", texts
// from "NS.string", data from "NS.data", other objects as dictionaries of their fields without
// "$class". "$null" and broken or too deep links decode to nothing.
class KeyedArchive {
public:
    using PropertyList = platform::foundation::PropertyList;

    // Nothing unless the bytes are a property list with an "$objects" array and a "$top" dictionary.
    static std::optional<KeyedArchive> parse(std::string_view bytes);
    // The root object, decoded; nothing for bytes that are no keyed archive.
    static std::optional<PropertyList> decodeRoot(std::string_view bytes);

    std::optional<PropertyList> decodeRoot() const;
    std::optional<PropertyList> decode(const PropertyList& value) const;

    // The index in "$objects" of the root object.
    std::optional<std::uint64_t> rootIndex() const;
    // The object a value names: a UID's target, any other value itself; nullptr for a broken link.
    const PropertyList* resolve(const PropertyList& value) const;
    // The UID a keyed object (an "NS.keys"/"NS.objects" dictionary or a plain object) holds under `key`.
    std::optional<std::uint64_t> linkForKey(const PropertyList& object, const std::string& key) const;

    PropertyList::Array& objects();
    const PropertyList::Array& objects() const;
    const PropertyList& archive() const { return archive_; }

private:
    explicit KeyedArchive(PropertyList archive) : archive_(std::move(archive)) {}
    std::optional<PropertyList> decode(const PropertyList& value, int depth) const;

    PropertyList archive_;
};

}  // namespace kelvra
