/*
 * Formats real loop devices with the system's tools, then reads the device and the mount table
 * back to see that a format either happened or changed nothing. Tests get their DriveInfo through
 * ownDriveAt and stop if its device is empty, so format is not reached for a foreign disk. The
 * DriveFormat fixture remembers the UUID from before, and expectUntouched compares mount, UUID and
 * a file with the state SetUp made. All of it needs root and is skipped otherwise.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fs/drive_formatter.h"
#include "fs/posix_fd.h"
#include "support/drive_image.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::fs {
namespace {

// The drive that holds `folder`, which must be `image`'s own loop device;
// empty (and a failure) otherwise.
DriveInfo ownDriveAt(const test::DriveImage& image, const std::string& folder) {
    // If the image were not mounted, the same path would lie on the disk of the temporary folder.
    // Comparing the device found with the image's own keeps that disk from ever being handed to
    // format.
    const std::optional<DriveInfo> drive = findDrive(folder);
    if (!drive || !image.isOwnDevice(drive->device)) {
        // ASSERT macros work only in functions without a return value, so the failure is added by
        // hand and callers must check for an empty device themselves.
        ADD_FAILURE() << "the target does not lie on the test's own loop device";
        return {};
    }
    return *drive;
}

// Each test formats only a loop device it made itself, backed by an image in
// its own temporary folder, and checks that before it formats.
class DriveFormat : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::runsAsRoot()) GTEST_SKIP() << "formatting a loop device needs root; skipped";
        ASSERT_EQ(m_drive.error(), "");
        // The path leads through the image's mount point, so this file lies on the drive to be
        // formatted. It can only be written once the check above has shown that the drive is
        // there.
        m_dir.writeFile("mnt/Sicherung/alt.txt", "alte Daten");
        // A newly made file system gets a new UUID, so a changed one proves that a format took
        // place and the same one that none did.
        m_oldUuid = test::fileSystemUuid(m_drive.device());
        ASSERT_FALSE(m_oldUuid.empty());
    }

    DriveInfo ownDrive() const { return ownDriveAt(m_drive, m_drive.mountPoint() + "/Sicherung"); }

    // The mount is compared as well as the data: a refused format that had already unmounted the
    // drive and left it so would count as a change.
    void expectUntouched() {
        EXPECT_EQ(test::deviceMountedAt(m_drive.mountPoint()), m_drive.device());
        EXPECT_EQ(test::fileSystemUuid(m_drive.device()), m_oldUuid);
        EXPECT_EQ(test::readFile(m_dir / "mnt/Sicherung/alt.txt"), "alte Daten");
    }

    test::TempDir m_dir;
    // nosuid and noexec are not the defaults, so finding them after a format shows that the old
    // options were taken over for the new mount.
    test::DriveImage m_drive{m_dir.path(), FileSystemKind::Ext4, "ALT", "nosuid,noexec"};
    std::string m_oldUuid;
    const std::unique_ptr<DriveFormatter> m_tools = makeSystemToolsFormatter();
};

TEST_F(DriveFormat, Ext4IsNewEmptyAndMountedAgainWithItsOptions) {
    const DriveInfo drive = ownDrive();
    ASSERT_FALSE(drive.device.empty());

    // The way the format step takes when no service formats for us.
    EXPECT_TRUE(m_tools->available());
    const FormatOutcome outcome = m_tools->format(drive, FileSystemKind::Ext4, "Neu Sicherung");
    // Results from 0 up count as success; the reason is printed only when the check fails.
    ASSERT_GE(outcome.result, 0) << outcome.reason;
    EXPECT_EQ(outcome.reason, "");

    const std::string uuid = test::fileSystemUuid(m_drive.device());
    EXPECT_FALSE(uuid.empty());
    EXPECT_NE(uuid, m_oldUuid);
    EXPECT_EQ(test::deviceMountedAt(m_drive.mountPoint()), m_drive.device());
    // The ext4 tool makes lost+found itself; anything else here would be left from the old file
    // system.
    EXPECT_EQ(test::namesIn(m_drive.mountPoint()), std::vector<std::string>{"lost+found"});
    const std::string options = test::optionsMountedAt(m_drive.mountPoint());
    EXPECT_NE(options.find("nosuid"), std::string::npos) << options;
    EXPECT_NE(options.find("noexec"), std::string::npos) << options;
    const std::optional<DriveInfo> after = findDrive(m_drive.mountPoint());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->label, "Neu Sicherung");
    struct stat st {};
    ASSERT_EQ(::stat(m_drive.mountPoint().c_str(), &st), 0);
    // The top folder of the new file system must belong to the user who runs the format.
    EXPECT_EQ(st.st_uid, ::getuid());
}

// Each case formats a drive of its own, which goes with it.
TEST(DriveFormatKinds, FatAndExfatAreMadeAndTheirMountReportedHonestly) {
    if (!test::runsAsRoot()) GTEST_SKIP() << "formatting a loop device needs root; skipped";
    const std::unique_ptr<DriveFormatter> tools = makeSystemToolsFormatter();
    const struct {
        FileSystemKind kind;
        const char* type;
        const char* label;
    } cases[] = {{FileSystemKind::Fat32, "vfat", "SICHERUNG"},
                 {FileSystemKind::ExFat, "exfat", "Sicherung"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        test::TempDir dir;
        test::DriveImage image(dir.path(), FileSystemKind::Ext4, "ALT");
        ASSERT_EQ(image.error(), "");
        const std::string oldUuid = test::fileSystemUuid(image.device());
        const DriveInfo drive = ownDriveAt(image, image.mountPoint());
        ASSERT_FALSE(drive.device.empty());
        const FormatOutcome outcome = tools->format(drive, c.kind, c.label);
        // Type and UUID are read from the device, not through a mount, so these two checks hold
        // even where the kernel cannot mount the new file system.
        EXPECT_EQ(test::fileSystemType(image.device()), c.type);
        EXPECT_NE(test::fileSystemUuid(image.device()), oldUuid);
        // The mount table decides which result is right: mounted again means success, otherwise an
        // error that names the mount point, although the format itself is done.
        if (test::deviceMountedAt(image.mountPoint()) == image.device()) {
            EXPECT_GE(outcome.result, 0) << outcome.reason;
        } else {
            // This kernel cannot mount that type: the format happened, the result says it failed.
            EXPECT_EQ(outcome.result, kFormatError);
            EXPECT_NE(outcome.reason.find("nicht wieder unter " + image.mountPoint()),
                      std::string::npos)
                << outcome.reason;
        }
    }
}

TEST_F(DriveFormat, BusyDriveStaysMountedAndKeepsItsData) {
    const DriveInfo drive = ownDrive();
    ASSERT_FALSE(drive.device.empty());
    // An open file keeps the mount busy, so unmounting fails. The descriptor lives until the end
    // of the test and therefore also covers the checks after the attempt.
    const UniqueFd open(::open((m_dir / "mnt/Sicherung/alt.txt").c_str(), O_RDONLY));
    ASSERT_TRUE(open);

    const FormatOutcome outcome = m_tools->format(drive, FileSystemKind::Ext4, "NEU");
    EXPECT_EQ(outcome.result, kFormatError);
    EXPECT_NE(outcome.reason.find("nicht ausgehängt"), std::string::npos) << outcome.reason;
    expectUntouched();
}

TEST_F(DriveFormat, UserWithoutRightsOnTheDeviceGetsCannotFormatAndNothingChanges) {
    const DriveInfo drive = ownDrive();
    ASSERT_FALSE(drive.device.empty());
    // Rights given up this way cannot be taken back, and the parent still needs root to check and
    // remove the drive, so a child gives them up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is changed, the process may no longer change its
        // group. Exit code 100 marks a failure here, 1 a wrong outcome and 0 the expected one;
        // _exit keeps the child from running the fixture's destructors on the parent's drive.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(100);
        }
        const FormatOutcome outcome = m_tools->format(drive, FileSystemKind::Ext4, "NEU");
        ::_exit(outcome.result == kFormatImpossible &&
                        outcome.reason.find(drive.device) != std::string::npos
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectUntouched();
}

TEST_F(DriveFormat, ALabelTheFileSystemCannotStoreChangesNothing) {
    const DriveInfo drive = ownDrive();
    ASSERT_FALSE(drive.device.empty());
    // The label has 19 characters where FAT32 stores 11. It has to be refused before the drive is
    // even unmounted, which expectUntouched then confirms.
    const FormatOutcome outcome =
        m_tools->format(drive, FileSystemKind::Fat32, "VIEL ZU LANGER NAME");
    EXPECT_EQ(outcome.result, kFormatError);
    EXPECT_NE(outcome.reason.find("höchstens 11 Zeichen"), std::string::npos) << outcome.reason;
    expectUntouched();
}

}  // namespace
}  // namespace halvaro::fs
