/*
 * Tests RunningApplications. bundleOf maps an executable path to its outermost .app folder, list
 * reports the user's application processes with pid, executable and bundle path, and open launches
 * a bundle. The last test runs a copy of sleep inside a nested bundle. It checks that deleting the
 * copy while it runs marks the entry but keeps its recorded paths.
 */
#include "platform/foundation/RunningApplications.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

using platform::foundation::RunningApplications;

namespace {

TEST(RunningApplicationsTest, BundleOfAnExecutableIsItsOutermostAppFolder) {
    struct Case {
        const char* executable;
        const char* bundle;
    };
    // A plain program has no bundle, and a folder named only .app does not count.
    for (const Case& c : {Case{"/Applications/Foo.app/Contents/MacOS/Foo", "/Applications/Foo.app"},
                          Case{"/A/Big.app/Contents/Helpers/In.app/Contents/MacOS/In", "/A/Big.app"},
                          Case{"/usr/bin/bash", ""}, Case{"/x/.app/bin", ""}}) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(RunningApplications::bundleOf(c.executable), c.bundle);
    }
}

TEST(RunningApplicationsTest, ListsOnlyTheUsersApplicationProcesses) {
    // The test program lies in no bundle and names no AppImage.
    for (const auto& application : RunningApplications::list()) EXPECT_NE(application.pid, ::getpid());
    // Opening a bundle that does not exist reports failure.
    EXPECT_FALSE(RunningApplications::open("/nonexistent/Foo.app"));
}

TEST(RunningApplicationsTest, AProgramRemovedSinceItsStartIsMarkedAndKeepsItsPath) {
    testsupport::TempDir temp;
    const auto outer = temp.path() / "Outer.app";
    const auto program = outer / "Contents/Library/LoginItems/Inner.app/Contents/MacOS/Inner";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file("/bin/sleep", program);
    // Owner read, write and execute, enough for execl to run the copy.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, exit code 127 marks a failed exec.
    if (child == 0) {
        ::execl(program.c_str(), "Inner", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto find = [&]() -> std::optional<RunningApplications::Application> {
        // Up to 200 tries 10 ms apart, about two seconds, for the child to appear in the list.
        for (int attempt = 0; attempt < 200; ++attempt) {
            for (const auto& application : RunningApplications::list()) {
                if (application.pid == child) return application;
            }
            ::usleep(10000);
        }
        return std::nullopt;
    };
    const auto before = find();
    ASSERT_TRUE(before.has_value());
    // The outer bundle is reported, not the nested login item.
    EXPECT_EQ(before->bundlePath, outer.string());
    EXPECT_EQ(before->executable, program.string());
    EXPECT_FALSE(before->executableDeleted);

    std::filesystem::remove(program);
    // The child is ended and reaped before the checks, so a failing ASSERT cannot leave it
    // running.
    const auto after = find();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->executableDeleted);
    // The recorded executable and bundle paths stay the same after the deletion.
    EXPECT_EQ(after->executable, program.string());
    EXPECT_EQ(after->bundlePath, outer.string());
}

}  // namespace
