/*
 * Implements set algebra on flags packed into one Raw value. Each query and operation is a single
 * AND, OR, XOR or NOT on the raw bits, and new sets are built back through Self's constructor from
 * a Raw. Bits without a name pass through every operation and count in equality.
 */
#pragma once

#include <initializer_list>

namespace zerade {

// A set of bit flags over an unsigned raw value. Unnamed bits are kept as they come.
// `Self` derives from OptionSet<Self, Raw> and names its flags as static constants.
template <typename Self, typename Raw>
class OptionSet {
public:
    using RawValue = Raw;

    constexpr OptionSet() noexcept = default;
    constexpr explicit OptionSet(Raw rawValue) noexcept : rawValue_(rawValue) {}
    // Members are ORed together, so an empty list yields the empty set.
    constexpr OptionSet(std::initializer_list<Self> members) noexcept {
        for (const Self& m : members) rawValue_ = static_cast<Raw>(rawValue_ | m.rawValue_);
    }

    constexpr Raw rawValue() const noexcept { return rawValue_; }
    constexpr bool isEmpty() const noexcept { return rawValue_ == 0; }
    // All of the member's bits must be set. A multi-bit member needs every one of its bits, and an
    // empty member is contained in any set.
    constexpr bool contains(Self member) const noexcept {
        return (rawValue_ & member.rawValue_) == member.rawValue_;
    }

    constexpr Self unionWith(Self other) const noexcept { return make(rawValue_ | other.rawValue_); }
    constexpr Self intersection(Self other) const noexcept { return make(rawValue_ & other.rawValue_); }
    constexpr Self symmetricDifference(Self other) const noexcept { return make(rawValue_ ^ other.rawValue_); }
    // Example: 0b0110 subtracting 0b0011 gives 0b0100.
    constexpr Self subtracting(Self other) const noexcept { return make(rawValue_ & ~other.rawValue_); }

    constexpr void insert(Self member) noexcept { rawValue_ = static_cast<Raw>(rawValue_ | member.rawValue_); }
    constexpr void remove(Self member) noexcept { rawValue_ = static_cast<Raw>(rawValue_ & ~member.rawValue_); }

    // True when this set has no bit outside other, so the empty set is a subset of every set.
    constexpr bool isSubset(Self other) const noexcept { return (rawValue_ & ~other.rawValue_) == 0; }
    constexpr bool isSuperset(Self other) const noexcept { return other.isSubset(self()); }
    constexpr bool isDisjoint(Self other) const noexcept { return (rawValue_ & other.rawValue_) == 0; }

    friend constexpr bool operator==(const OptionSet& a, const OptionSet& b) noexcept {
        return a.rawValue_ == b.rawValue_;
    }

private:
    static constexpr Self make(unsigned raw) noexcept { return Self(static_cast<Raw>(raw)); }
    constexpr Self self() const noexcept { return Self(rawValue_); }

    Raw rawValue_ = 0;
};

}  // namespace zerade
