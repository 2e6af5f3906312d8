/*
 * Tests the full-disk-access probe, the probe's default location and status names, and the
 * help-page action of the shared PermissionService. authorizationStatus is driven by pointing the
 * public userHomeFolderPath at prepared paths in a temporary folder. openPreference is checked by
 * installing a recording URL opener for the test's scope.
 */
#include "Service/PermissionService.h"

#include "TempDir.h"
#include "kit/UrlOpener.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using Status = PermissionService::FDAAuthorizationStatus;

TEST(PermissionService, ProbeStatusTable) {
    testsupport::TempDir temp;
    PermissionService& service = PermissionService::default_();
    // The service is shared, so the probe path is saved here and restored after the table.
    const std::string original = service.userHomeFolderPath;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        Status expected;
    };
    const std::vector<Case> cases{
        // Nothing is gated here: a missing probe does not hold the scans back.
        {"missing", [](const fs::path&) {}, Status::authorized},
        {"dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); }, Status::authorized},
        {"empty file", [&](const fs::path& p) { temp.write(p.filename().string(), ""); }, Status::authorized},
        {"readable file", [&](const fs::path& p) { temp.write(p.filename().string(), "SQLite format 3"); }, Status::authorized},
        // Exists but its contents cannot be read (a folder in the file's place; root reads any file).
        {"unreadable", [](const fs::path& p) { fs::create_directory(p); }, Status::denied},
    };
    // A numbered file name per case gives each case its own fresh path; temp.write takes the bare
    // file name and writes into the same temporary folder as `probe`.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path probe = temp.path() / ("History" + std::to_string(index++) + ".db");
        c.make(probe);
        service.userHomeFolderPath = probe.string();
        EXPECT_EQ(service.authorizationStatus(), c.expected);
    }
    service.userHomeFolderPath = original;
}

TEST(PermissionService, ProbeLiesUnderTheHomeFolderAndStatusesReadAsCaseNames) {
    testsupport::TempDir temp;
    // HOME points at the temporary folder, so the expected default probe path is built from it.
    testsupport::ScopedEnv home("HOME", temp.path().string());
    EXPECT_EQ(PermissionService::default_().userHomeFolderPath, temp.path().string() + "/Library/Safari/History.db");
    EXPECT_EQ(PermissionService::description(Status::denied), "denied");
    EXPECT_EQ(PermissionService::description(Status::authorized), "authorized");
    EXPECT_EQ(PermissionService::description(Status::notDetermined), "notDetermined");
}

TEST(PermissionService, OpenPreferenceShowsTheHelpPage) {
    // The recording opener keeps each URL instead of opening it, and ScopedService installs it
    // only until `installed` goes out of scope.
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> installed(opener);
    PermissionService::default_().openPreference();
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].toString(), QString::fromLatin1(PermissionService::helpPageAddress));
}
