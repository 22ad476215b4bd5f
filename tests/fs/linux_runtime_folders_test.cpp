#include "fs/linux_runtime_folders.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fs/file_system.h"
#include "fs/posix_run_lock.h"
#include "support/error_printer.h"
#include "support/temp_dir.h"

namespace halvaro::fs {
namespace {

using test::TempDir;

const std::string kOwnFolder = "/tmp/halvaro-" + std::to_string(::getuid());

bool contains(const std::vector<std::string>& folders, const std::string& folder) {
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

// The user's folders are the user's whatever the environment says: a start
// from sudo, cron or su (no XDG_RUNTIME_DIR, another TMPDIR) finds the same.
TEST(RuntimeFoldersTest, TheUsersFoldersDependOnTheUserAlone) {
    ::unsetenv(kTestRuntimeFolderVariable);
    const std::vector<std::string> folders = privateRuntimeFolders();
    EXPECT_TRUE(contains(folders, kOwnFolder));
    const TempDir elsewhere;
    ::setenv("XDG_RUNTIME_DIR", elsewhere.path().c_str(), 1);
    ::setenv("TMPDIR", elsewhere.path().c_str(), 1);
    EXPECT_EQ(privateRuntimeFolders(), folders);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
}

TEST(RuntimeFoldersTest, AFolderOthersCanUseIsPassedOver) {
    ::unsetenv(kTestRuntimeFolderVariable);
    privateRuntimeFolders();  // makes it when missing
    struct stat before {};
    ASSERT_EQ(::stat(kOwnFolder.c_str(), &before), 0);
    ASSERT_EQ(::chmod(kOwnFolder.c_str(), 0777), 0);
    const std::vector<std::string> folders = privateRuntimeFolders();
    ASSERT_EQ(::chmod(kOwnFolder.c_str(), before.st_mode & 07777), 0);
    EXPECT_FALSE(contains(folders, kOwnFolder));
}

// The tests' own folder replaces the user's, and only when it is private and absolute.
TEST(RuntimeFoldersTest, ATestNamesItsOwnFolder) {
    const TempDir own;  // private, as mkdtemp makes it
    ::setenv(kTestRuntimeFolderVariable, own.path().c_str(), 1);
    EXPECT_EQ(privateRuntimeFolders(), std::vector<std::string>{own.path()});

    ::chmod(own.path().c_str(), 0755);
    EXPECT_TRUE(privateRuntimeFolders().empty()) << "others may enter it";

    ::setenv(kTestRuntimeFolderVariable, "relativ", 1);
    EXPECT_TRUE(contains(privateRuntimeFolders(), kOwnFolder));
    ::unsetenv(kTestRuntimeFolderVariable);
}

// A lock held in one folder is met by a lock over both: a start without a
// runtime folder and one with it see each other.
TEST(RunLockTest, ALockInAnyOfTheFoldersIsBusy) {
    const TempDir first;
    const TempDir second;
    std::unique_ptr<FileLock> one;
    ASSERT_EQ(lockPosixRunFile({second.path()}, "sperre", one), Error());
    std::unique_ptr<FileLock> both;
    EXPECT_TRUE(
        lockPosixRunFile({first.path(), second.path()}, "sperre", both).is(ErrorKind::Busy));
    EXPECT_EQ(both, nullptr);
    one.reset();
    EXPECT_EQ(lockPosixRunFile({first.path(), second.path()}, "sperre", both), Error());
    EXPECT_TRUE(lockPosixRunFile({}, "sperre", one).is(ErrorKind::NotFound));
}

// The platform's run locks follow the tests' folder: none of them meets a
// lock of the user's own copy of the program.
TEST(RunLockTest, ThePlatformLocksInTheTestsFolder) {
    const TempDir own;
    ::setenv(kTestRuntimeFolderVariable, own.path().c_str(), 1);
    std::unique_ptr<FileLock> lock;
    EXPECT_EQ(makePlatformFileSystem()->lockRunFile("sperre", lock), Error());
    ::unsetenv(kTestRuntimeFolderVariable);
    EXPECT_EQ(test::namesIn(own.path()), std::vector<std::string>{"sperre"});
}

}  // namespace
}  // namespace halvaro::fs
