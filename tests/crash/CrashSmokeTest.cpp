/*
 * Checks that the capture library reports the build's version string, and that the bundled upload
 * tool runs with --version, exits 0 and prints that version.
 */
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "KelvraVersion.h"
#include "crash/capture/CrashwellInfo.h"

TEST(CrashSmoke, CaptureLibraryLoads) {
    EXPECT_EQ(crashwell::crashwellVersion(), KELVRA_VERSION_STRING);
}

TEST(CrashSmoke, UploadToolRunsFromTheBundle) {
    const auto result =
        testsupport::runChild({KELVRA_BUNDLE_DIR "/Contents/Library/LaunchServices/Crashpost", "--version"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(KELVRA_VERSION_STRING), std::string::npos);
}
