/*
 * Checks PreferenceService against the BundleFixture bundle: the suite and key names derived from
 * the host bundle identifier, the typed getters' defaults and type checks, and writes that land in
 * the suite file, where a forked process both reads the parent's values and leaves values the
 * parent then sees.
 */
#include "Util/PreferenceService.h"

#include "ChildProcess.h"
#include "BundleFixture.h"

#include <sys/wait.h>
#include <unistd.h>

using PL = platform::foundation::PropertyList;

class PreferenceServiceTest : public BundleFixture {};

TEST_F(PreferenceServiceTest, SuiteAndKeysFollowTheHostBundleIdentifier) {
    EXPECT_EQ(PreferenceService::hostBundleIdentifier(), "test.host.UserDefaults");
    EXPECT_EQ(PreferenceService::duplicateKey(), "test.host.UserDefaults.DuplicateKey");
    EXPECT_EQ(PreferenceService::def().name(), "test.host.UserDefaults");

    // Without the Info.plist value the literal suite name is used.
    ASSERT_TRUE(PL(PL::Dictionary{{"Host Bundle Identifier", PL(7)}}).writeFile(root() + "/Contents/Info.plist", PL::Format::Xml));
    platform::foundation::Bundle::setMainBundleRootForTesting(root());
    EXPECT_EQ(PreferenceService::hostBundleIdentifier(), "com.kelvra.KelvraZadiror.UserDefaults");
}

// Nothing stored gives each key's default.
TEST_F(PreferenceServiceTest, TypedReadsFallBackToEachKeysDefault) {
    EXPECT_FALSE(PreferenceService::getIsUninstallerTrashMonitor());
    EXPECT_EQ(PreferenceService::getDuplicate(), 512);
    EXPECT_EQ(PreferenceService::getSimilarPhoto(), 3);

    struct Case {
        PL stored;
        std::int64_t similar;
    };
    // getSimilarPhoto accepts an integer or a whole-valued real: the text "9" and the real 7.5
    // both fall back to 3, while 7.0 reads as 7.
    for (const auto& c : std::vector<Case>{{PL("9"), 3}, {PL(7.0), 7}, {PL(7.5), 3}, {PL(42), 42}}) {
        PreferenceService::def().set(PreferenceService::similarPhotoKey(), c.stored);
        EXPECT_EQ(PreferenceService::getSimilarPhoto(), c.similar);
    }
    // The uninstaller flag reads true for 1 and false for 2, so not every non-zero number counts
    // as true.
    PreferenceService::def().set(PreferenceService::uninstallerKey(), PL(2));
    EXPECT_FALSE(PreferenceService::getIsUninstallerTrashMonitor());
    PreferenceService::def().set(PreferenceService::uninstallerKey(), PL(1));
    EXPECT_TRUE(PreferenceService::getIsUninstallerTrashMonitor());
}

TEST_F(PreferenceServiceTest, WritesAreSeenByTheNextReadHereAndInAnotherProcess) {
    PreferenceService::setDuplicate(2048);
    PreferenceService::setIsUninstallerTrashMonitor(true);
    EXPECT_EQ(PreferenceService::getDuplicate(), 2048);
    EXPECT_TRUE(PreferenceService::getIsUninstallerTrashMonitor());
    // The file itself holds the values, so a fresh store reads them.
    const auto stored = PL::readFile(suiteFile());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->get("test.host.UserDefaults.DuplicateKey")->integer(), 2048);

    // The child writes 8 and checks that it sees the parent's 2048; _exit ends it without running
    // the test framework's exit handlers. The parent then reads the child's 8 after waitpid, so
    // its next read must go back to the file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PreferenceService::setSimilarPhoto(8);
        ::_exit(PreferenceService::getDuplicate() == 2048 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(PreferenceService::getSimilarPhoto(), 8);
}
