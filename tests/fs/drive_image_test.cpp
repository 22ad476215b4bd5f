// The drive fixture the field tests share: what it leaves behind decides
// whether the next test, or one running beside it, finds its own drive intact.
#include "support/drive_image.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "fs/posix_drive_process.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::fs {
namespace {

// The image behind loop device `device`; empty when it is detached.
std::string backingFileOf(const std::string& device) {
    std::ifstream in("/sys/block/" + device.substr(device.rfind('/') + 1) + "/loop/backing_file");
    std::string backing;
    std::getline(in, backing);
    return backing;
}

TEST(DriveImageFixture, TakesOffEveryMountOfItsDriveAndDetachesIt) {
    if (!test::runsAsRoot()) GTEST_SKIP() << "loop devices need root; skipped";
    test::TempDir dir;
    const std::string elsewhere = dir.makeDir("anderswo");
    std::string device;
    {
        test::DriveImage drive(dir.path(), FileSystemKind::Ext4, "ALT");
        ASSERT_EQ(drive.error(), "");
        device = drive.device();
        ASSERT_EQ(test::deviceMountedAt(drive.mountPoint()), device);
        ASSERT_TRUE(drive.bindMountAt(dir / "zweiter Ort"));
        // Mounted once more from the device, as UDisks does after a format.
        ASSERT_TRUE(runSystemTool({"mount", device, elsewhere}).succeeded());
    }
    for (const std::string& place : {dir / "mnt", dir / "zweiter Ort", elsewhere}) {
        SCOPED_TRACE(place);
        EXPECT_EQ(test::deviceMountedAt(place), "");
    }
    // Detached, the device may be taken at once by a test beside this one:
    // what counts is that it no longer holds this test's image.
    const std::string backing = backingFileOf(device);
    EXPECT_FALSE(backing.starts_with(std::filesystem::canonical(dir.path()).string())) << backing;
}

// Freed meanwhile and taken by another image, the device is someone else's now.
TEST(DriveImageFixture, LeavesALoopDeviceThatIsNoLongerItsOwnAttached) {
    if (!test::runsAsRoot()) GTEST_SKIP() << "loop devices need root; skipped";
    test::TempDir dir;
    test::TempDir other;
    ASSERT_EQ(test::makeDriveImageFile(other / "fremd.img"), "");
    // As the kernel names a loop device's file.
    const std::string foreign = std::filesystem::canonical(other / "fremd.img");
    std::string device;
    {
        test::DriveImage drive(dir.path(), FileSystemKind::Ext4, "ALT");
        ASSERT_EQ(drive.error(), "");
        device = drive.device();
        ASSERT_TRUE(drive.isOwnDevice(device));
        ASSERT_TRUE(runSystemTool({"umount", drive.mountPoint()}).succeeded());
        ASSERT_TRUE(runSystemTool({"losetup", "--detach", device}).succeeded());
        if (!runSystemTool({"losetup", device, foreign}).succeeded()) {
            GTEST_SKIP() << device << " was taken by another test meanwhile";
        }
        EXPECT_FALSE(drive.isOwnDevice(device));
    }
    EXPECT_EQ(backingFileOf(device), foreign);
    if (backingFileOf(device) == foreign) runSystemTool({"losetup", "--detach", device});
}

}  // namespace
}  // namespace halvaro::fs
