/*
 * Turns a keyed archive, whose objects sit once each in "$objects" and link to each other by UID,
 * into a plain property list. parse checks the archive's shape once, and the later accessors
 * depend on that check. resolve maps a UID to its entry, and the recursive decode uses it to
 * follow links, counting depth. linkForKey reads one link without decoding. The owned archive can
 * be edited in place through the mutable objects() and serialized afterwards.
 */
#include "engine/privacy/KeyedArchive.h"

namespace kelvra {

using platform::foundation::PropertyList;

namespace {

// Deeper nesting than any list of recent items holds; also ends a cycle of links.
constexpr int kMaxDepth = 64;

}  // namespace

std::optional<KeyedArchive> KeyedArchive::parse(std::string_view bytes) {
    std::optional<PropertyList> archive = PropertyList::parse(bytes);
    if (!archive || !archive->isDictionary()) return std::nullopt;
    const PropertyList* objects = archive->get("$objects");
    const PropertyList* top = archive->get("$top");
    // Later accessors dereference "$objects" and "$top" without checks, so an archive missing
    // either is refused here.
    if (objects == nullptr || !objects->isArray() || top == nullptr || !top->isDictionary()) return std::nullopt;
    return KeyedArchive(std::move(*archive));
}

std::optional<PropertyList> KeyedArchive::decodeRoot(std::string_view bytes) {
    std::optional<KeyedArchive> archive = parse(bytes);
    if (!archive) return std::nullopt;
    return archive->decodeRoot();
}

PropertyList::Array& KeyedArchive::objects() { return *archive_.dictionary()->at("$objects").array(); }

const PropertyList::Array& KeyedArchive::objects() const { return *archive_.get("$objects")->array(); }

std::optional<std::uint64_t> KeyedArchive::rootIndex() const {
    // "$top" cannot be null: parse only builds archives that have it.
    const PropertyList* root = archive_.get("$top")->get("root");
    if (root == nullptr || !root->uid()) return std::nullopt;
    return root->uid()->value;
}

std::optional<PropertyList> KeyedArchive::decodeRoot() const {
    const PropertyList* root = archive_.get("$top")->get("root");
    if (root == nullptr) return std::nullopt;
    return decode(*root);
}

std::optional<PropertyList> KeyedArchive::decode(const PropertyList& value) const { return decode(value, 0); }

const PropertyList* KeyedArchive::resolve(const PropertyList& value) const {
    const std::optional<PropertyList::Uid> uid = value.uid();
    if (!uid) return &value;
    const PropertyList::Array& all = objects();
    // A UID past the end is a broken link: with 5 objects, UID 7 gives nullptr.
    return uid->value < all.size() ? &all[uid->value] : nullptr;
}

std::optional<std::uint64_t> KeyedArchive::linkForKey(const PropertyList& object, const std::string& key) const {
    const PropertyList* keys = object.get("NS.keys");
    const PropertyList* values = object.get("NS.objects");
    // The keys and values are parallel arrays, and pairs past the shorter one are ignored. The
    // first key that matches wins. When this form is present but lacks the key, the plain field is
    // not tried.
    if (keys != nullptr && keys->array() != nullptr && values != nullptr && values->array() != nullptr) {
        const PropertyList::Array& keyList = *keys->array();
        const PropertyList::Array& valueList = *values->array();
        for (std::size_t i = 0; i < keyList.size() && i < valueList.size(); ++i) {
            const PropertyList* name = resolve(keyList[i]);
            if (name != nullptr && name->string() && *name->string() == key && valueList[i].uid())
                return valueList[i].uid()->value;
        }
        return std::nullopt;
    }
    const PropertyList* value = object.get(key);
    if (value == nullptr || !value->uid()) return std::nullopt;
    return value->uid()->value;
}

std::optional<PropertyList> KeyedArchive::decode(const PropertyList& value, int depth) const {
    // Each level adds one, so a UID cycle stops after 65 levels. The enclosing array or dictionary
    // then simply omits that entry.
    if (depth > kMaxDepth) return std::nullopt;
    const PropertyList* object = resolve(value);
    if (object == nullptr) return std::nullopt;
    // Only a linked "$null" means no value; an inline string "$null" is kept as text.
    if (value.uid() && object->string() && *object->string() == "$null") return std::nullopt;

    if (const PropertyList::Array* array = object->array()) {
        PropertyList::Array decoded;
        for (const PropertyList& element : *array) {
            // Elements that decode to nothing are dropped, so the result can be shorter than the
            // source.
            if (auto item = decode(element, depth + 1)) decoded.push_back(std::move(*item));
        }
        return PropertyList(std::move(decoded));
    }
    const PropertyList::Dictionary* fields = object->dictionary();
    if (fields == nullptr) return *object;

    // The checks run in order: "NS.string", then "NS.data", then keys with objects, then objects
    // alone. An object carrying several of these decodes by the first.
    if (const PropertyList* string = object->get("NS.string"); string != nullptr && string->string())
        return *string;
    if (const PropertyList* data = object->get("NS.data"); data != nullptr && data->data()) return *data;
    const PropertyList* keys = object->get("NS.keys");
    const PropertyList* values = object->get("NS.objects");
    if (keys != nullptr && keys->array() != nullptr && values != nullptr && values->array() != nullptr) {
        PropertyList::Dictionary decoded;
        const PropertyList::Array& keyList = *keys->array();
        const PropertyList::Array& valueList = *values->array();
        for (std::size_t i = 0; i < keyList.size() && i < valueList.size(); ++i) {
            std::optional<PropertyList> name = decode(keyList[i], depth + 1);
            if (!name || !name->string()) continue;
            // A key that does not decode to text skips its pair; a repeated key keeps the later
            // value.
            if (auto item = decode(valueList[i], depth + 1)) decoded[*name->string()] = std::move(*item);
        }
        return PropertyList(std::move(decoded));
    }
    // "NS.objects" without "NS.keys" decodes through the array branch above.
    if (values != nullptr && values->array() != nullptr) return decode(*values, depth + 1);

    PropertyList::Dictionary decoded;
    for (const auto& [name, field] : *fields) {
        // The class link is left out, so a decoded object holds only its data fields.
        if (name == "$class") continue;
        if (auto item = decode(field, depth + 1)) decoded[name] = std::move(*item);
    }
    return PropertyList(std::move(decoded));
}

}  // namespace kelvra
