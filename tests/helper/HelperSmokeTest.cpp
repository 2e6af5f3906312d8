/*
 * Runs the bundled helper tool with --version and expects exit 0 and helperVersion() plus a
 * newline.
 */
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "KelvraVersion.h"
#include "helper-tool/HelperInfo.h"

TEST(HelperSmoke, ToolRunsFromTheBundleWithItsVersion) {
    const auto result = testsupport::runChild(
        {KELVRA_BUNDLE_DIR "/Contents/Library/LaunchServices/com.kelvra.KelvraZadirorHelper", "--version"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, helper::helperVersion() + "\n");
}
