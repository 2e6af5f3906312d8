#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace platform::foundation {

// A defaults suite: a property-list file "<name>.plist" under the preferences folder
// ($XDG_CONFIG_HOME). Every read sees the latest write, also one made by another process: the
// file is read again whenever it changed on disk. Writes re-read, change and replace the file
// atomically under an exclusive flock, so two applications writing different keys lose nothing.
// Handles are cheap and safe to use from any thread.
class UserDefaults {
public:
    // The suite named after the main bundle's identifier.
    static UserDefaults standard();
    // Nothing for a name that cannot name a file of its own: empty, ".", "..", holding "/", or
    // the global domain.
    static std::optional<UserDefaults> suite(const std::string& name);

    const std::string& name() const;
    const std::string& filePath() const;

    std::optional<PropertyList> object(const std::string& key) const;
    // An integer, or a real that is exactly a whole number fitting 64 bits, or a boolean as 0/1.
    // Text never converts: "9" gives nothing.
    std::optional<std::int64_t> integer(const std::string& key) const;
    // A boolean, or a number that is exactly 0 or 1; 2 gives nothing.
    std::optional<bool> boolean(const std::string& key) const;
    // An integer or a real.
    std::optional<double> real(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    PropertyList::Dictionary dictionaryRepresentation() const;

    // Writes this process has made to any suite: a reader that keeps a value for a while compares it
    // to see at once a change made here (changes of other processes show when it reads again).
    static std::uint64_t changeCount();

    // False when the file could not be written (the value is then not stored).
    bool set(const std::string& key, PropertyList value);
    bool remove(const std::string& key);

private:
    struct Store;
    explicit UserDefaults(std::shared_ptr<Store> store) : store_(std::move(store)) {}
    static UserDefaults forName(const std::string& name);
    std::shared_ptr<Store> store_;
};

}  // namespace platform::foundation
