/*
 * Tests MachineIdentifier, which turns a host id into a keyed HMAC written as upper-case hex, so
 * the raw id itself is not handed out. fromFiles takes the first of two id files that exists. Only
 * when both are missing does it make an id of its own, save it at the store path and reuse it on
 * later calls.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/foundation/MachineIdentifier.h"

using platform::foundation::MachineIdentifier;

TEST(MachineIdentifier, IsAnUpperCaseHmacOfTheId) {
    // RFC 4231, test case 2.
    EXPECT_EQ(MachineIdentifier::derive("what do ya want for nothing?", "Jefe"),
              "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843");
    // Surrounding spaces and the newline are trimmed before hashing, and a different key gives a
    // different result.
    EXPECT_EQ(MachineIdentifier::derive("  abc\n", "k"), MachineIdentifier::derive("abc", "k"));
    EXPECT_NE(MachineIdentifier::derive("abc", "k1"), MachineIdentifier::derive("abc", "k2"));
}

TEST(MachineIdentifier, UsesTheFirstAvailableSource) {
    testsupport::TempDir dir;
    const auto primary = dir.write("machine-id", "0123456789abcdef0123456789abcdef\n").string();
    const auto secondary = dir.write("dbus-id", "fedcba9876543210fedcba9876543210\n").string();
    const std::string store = (dir.path() / "state/app/machine-id").string();
    const std::string missing = (dir.path() / "missing").string();

    const std::string fromPrimary = MachineIdentifier::fromFiles(primary, secondary, store, "com.example");
    EXPECT_EQ(fromPrimary, MachineIdentifier::derive("0123456789abcdef0123456789abcdef", "com.example"));
    // The raw id must not appear inside the result.
    EXPECT_EQ(fromPrimary.find("0123456789"), std::string::npos);
    EXPECT_EQ(MachineIdentifier::fromFiles(missing, secondary, store, "com.example"),
              MachineIdentifier::derive("fedcba9876543210fedcba9876543210", "com.example"));
    // With a readable source, the store file is not written.
    EXPECT_FALSE(std::filesystem::exists(store));
}

TEST(MachineIdentifier, FallbackIdIsMadeOnceAndKept) {
    testsupport::TempDir dir;
    const std::string missing = (dir.path() / "missing").string();
    const std::string store = (dir.path() / "state/app/machine-id").string();
    // With both sources missing, the id is made and saved, which creates the missing state/app
    // folders, and the next call reads it back.
    const std::string first = MachineIdentifier::fromFiles(missing, missing, store, "com.example");
    EXPECT_TRUE(std::filesystem::exists(store));
    EXPECT_EQ(MachineIdentifier::fromFiles(missing, missing, store, "com.example"), first);
    // Same shape as derive's output: 64 characters, all upper-case hex digits.
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(MachineIdentifier, CurrentIsStable) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv state("XDG_STATE_HOME", dir.path().string());
    // With the state variable pointed into the temp folder, two calls in a row must agree.
    const std::string id = MachineIdentifier::current();
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(MachineIdentifier::current(), id);
}
