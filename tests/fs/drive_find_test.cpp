/*
 * Resolves folder paths to the drive that holds them and checks when such a drive has to be
 * refused. findDrive turns a path into a DriveInfo, or nothing; refusalReason weighs that
 * DriveInfo against a list of protected places and answers with a German sentence, or an empty
 * string when there is no objection. The first tests work with the folders any Linux system has.
 * The LoopDriveRefusal tests mount an ext4 image on a loop device and are skipped without root.
 */
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/drive.h"
#include "fs/linux_drive.h"
#include "fs/linux_mount_table.h"
#include "fs/posix_drive_process.h"
#include "support/drive_image.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::fs {
namespace {

// Paths on the same mounted file system share this device number, which is how a test can describe
// the root's drive without knowing its real device. A failed stat gives 0.
std::uint64_t fileSystemNumberOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

TEST(FindDrive, NoDriveForRelativeUnpluggedOrNonFolderTargets) {
    test::TempDir dir;
    const std::string file = dir.writeFile("datei.txt", "x");
    // The paths under /media, /run/media and /mnt stand for an unplugged stick: nothing is mounted
    // there, so the answer must be no drive, not the system disk that holds the nearest existing
    // parent. A file is no target either, nor is a path below one, and /proc has no device behind
    // it.
    for (const std::string& target :
         {std::string("Backup/"), std::string(""), std::string("./"), file, file + "/Sicherung/",
          std::string("/media/halvaro-nicht-da/STICK/Sicherung/"),
          std::string("/run/media/halvaro-nicht-da/STICK"), std::string("/mnt/halvaro-nicht-da/"),
          std::string("/proc"), std::string("/proc/self/")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(findDrive(target), std::nullopt);
    }
}

TEST(FindDrive, NoDriveForAFolderOnTmpfs) {
    std::string folder = "/dev/shm/halvaro-drive-XXXXXX";
    // mkdtemp replaces the X letters inside the string's own buffer, so from here on `folder`
    // holds the real name.
    if (::mkdtemp(folder.data()) == nullptr) GTEST_SKIP() << "no /dev/shm here";
    const std::vector<MountEntry> mounts = currentMounts();
    const MountEntry* mount = mountHolding(mounts, folder);
    const bool onTmpfs = mount != nullptr && mount->fileSystem == "tmpfs";
    EXPECT_EQ(findDrive(folder + "/"), std::nullopt);
    std::filesystem::remove(folder);
    // Skips only after the removal: GTEST_SKIP leaves the test at once, and any earlier the folder
    // would stay behind.
    if (!onTmpfs) GTEST_SKIP() << "/dev/shm is no tmpfs here";
}

TEST(FindDrive, RefusesTheFileSystemOfTheRootAndOfTheHomeFolder) {
    // Only the device name and the file system number are filled in, so the refusal has to come
    // from comparing numbers. The made-up device name merely has to reappear in the text.
    DriveInfo root;
    root.device = "/dev/root-disk";
    root.fileSystemNumber = fileSystemNumberOf("/");
    const std::string reason = refusalReason(root, systemProtectedPlaces());
    EXPECT_NE(reason.find("/dev/root-disk"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Wurzelverzeichnis /"), std::string::npos) << reason;

    test::TempDir home;
    const char* oldHome = std::getenv("HOME");
    // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string savedHome = oldHome ? oldHome : "";
    ASSERT_EQ(::setenv("HOME", home.path().c_str(), 1), 0);
    const std::vector<ProtectedPlace> places = systemProtectedPlaces();
    // HOME is put back before the expectations, as soon as the places are read. A variable that
    // was unset is removed again, not left behind as an empty one.
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_TRUE(std::any_of(places.begin(), places.end(), [&](const ProtectedPlace& place) {
        return place.path == home.path() &&
               place.description.find(home.path()) != std::string::npos;
    }));
}

// Refusals on a drive of the test's own: nothing here formats.
class LoopDriveRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        // The members, and with them the drive, are already constructed when SetUp runs. Asking
        // for root first makes missing rights show as a skip, not as a failure of the next check.
        if (!test::runsAsRoot()) GTEST_SKIP() << "loop devices need root; skipped";
        ASSERT_EQ(m_drive.error(), "");
    }
    test::TempDir m_dir;
    // Must stay below m_dir: the image is made in that folder, and members are destroyed in
    // reverse order, so the drive goes before the folder that holds its image.
    test::DriveImage m_drive{m_dir.path(), FileSystemKind::Ext4, "HALVTEST"};
};

// The target folder itself need not exist (a format erased it, say): only its drive.
TEST_F(LoopDriveRefusal, FindsTheDriveWithItsDeviceLabelSizeAndType) {
    const std::string target = m_drive.mountPoint() + "/Sicherung";
    std::filesystem::create_directories(target);
    // The link itself lies outside the drive, so a path through it reaches the drive only when
    // links are resolved.
    std::filesystem::create_symlink(target, m_dir / "verweis");
    // Each path is paired with the folder expected for it: links and dots resolved, the closing
    // slash dropped, missing parts kept. For example, verweis/fehlt/../neu becomes
    // target/fehlt/../neu, then target/neu, although neither fehlt nor neu exists.
    const struct {
        std::string path;
        std::string folder;
    } cases[] = {
        {target, target},
        {target + "/", target},
        {target + "/../Sicherung/.", target},
        {m_dir / "verweis/", target},
        {target + "/fehlt/noch/", target + "/fehlt/noch"},
        {m_dir / "verweis/fehlt/../neu", target + "/neu"},
        {m_drive.mountPoint(), m_drive.mountPoint()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<DriveInfo> drive = findDrive(c.path);
        ASSERT_TRUE(drive.has_value());
        EXPECT_EQ(drive->folder, c.folder);
        EXPECT_TRUE(m_drive.isOwnDevice(drive->device));
        EXPECT_EQ(drive->mountPoint, m_drive.mountPoint());
        EXPECT_EQ(drive->label, "HALVTEST");
        EXPECT_EQ(drive->fileSystem, "ext4");
        EXPECT_EQ(drive->sizeBytes, 64u << 20);
        EXPECT_TRUE(drive->otherMountPoints.empty());
        // The counterpart of the refusals below: a drive mounted once that holds no protected
        // place gets no objection.
        EXPECT_EQ(refusalReason(*drive, systemProtectedPlaces()), "");
    }
}

TEST_F(LoopDriveRefusal, LabelFromTheLinksOfUdevWhenTheDeviceCannotBeRead) {
    const std::string links = m_dir.makeDir("by-label");
    // Neither a link to a character device nor a dangling one may match or end the search for the
    // right link.
    std::filesystem::create_symlink("/dev/null", links + "/Kein Block");
    std::filesystem::create_symlink(m_dir / "fehlt", links + "/Ins Leere");
    // udev writes special characters as \x and two hex digits: \x20 becomes a space and \x2f a
    // slash, while \xzz is no hex number and stays as it stands.
    std::filesystem::create_symlink(m_drive.device(), links + "/Mein\\x20Stick\\x2f\\xzz");
    struct stat st {};
    ASSERT_EQ(::stat(m_drive.device().c_str(), &st), 0);
    // st_rdev is the number of the device the node stands for; st_dev would be that of the file
    // system holding the node. A number no link leads to and a missing folder of links both give
    // an empty label.
    EXPECT_EQ(labelFromLinks(links, st.st_rdev), "Mein Stick/\\xzz");
    EXPECT_EQ(labelFromLinks(links, st.st_rdev + 1), "");
    EXPECT_EQ(labelFromLinks(m_dir / "fehlt", st.st_rdev), "");
}

TEST_F(LoopDriveRefusal, RefusesADriveThatHoldsAProtectedFolderEvenOneNotYetMade) {
    const std::optional<DriveInfo> drive = findDrive(m_drive.mountPoint());
    ASSERT_TRUE(drive.has_value());
    // None of these folders exists; the nearest existing parent is the mount point, so the place
    // still counts as lying on the drive. The /proc entry before it shows that places elsewhere
    // are passed over.
    const std::string missing = m_drive.mountPoint() + "/Quellen/fehlt/noch";
    const std::string reason =
        refusalReason(*drive, {{"/proc", "nicht dieser"}, {missing, "der Quellordner X"}});
    EXPECT_EQ(reason, "Auf dem Laufwerk " + drive->device + " liegt der Quellordner X.");
    // A relative place counts by the current folder, which is not on the drive.
    EXPECT_EQ(refusalReason(*drive, {{"/proc", "nicht dieser"}, {"gibt/es/nicht", "auch nicht"}}),
              "");
}

// However the program was started (from the drive, or through a link on the
// system disk to the file there), the drive that holds its file is refused.
TEST_F(LoopDriveRefusal, RefusesTheDriveThatHoldsTheRunningProgramFile) {
    const std::string program = m_drive.mountPoint() + "/Programm/halvaro";
    std::filesystem::create_directories(m_drive.mountPoint() + "/Programm");
    std::filesystem::copy_file(HALVARO_FORMAT_REFUSAL_PROBE, program);
    std::filesystem::create_directories(m_dir / "bin");
    std::filesystem::create_symlink(program, m_dir / "bin/halvaro");
    // A relative link counts from its own folder: halvaro-kette leads to bin/halvaro, and that
    // leads to the program on the drive, two steps in all.
    std::filesystem::create_symlink("bin/halvaro", m_dir / "halvaro-kette");
    const std::string expected =
        "Auf dem Laufwerk " + m_drive.device() + " liegt das Programm " + program + ".\n";
    // All three starts must print the same text, which names the program's real file and not the
    // link used.
    for (const std::string& started : {program, m_dir / "bin/halvaro", m_dir / "halvaro-kette"}) {
        SCOPED_TRACE(started);
        // env starts it by the path given, as a shell or a desktop entry would.
        const ToolResult run = runSystemTool({"env", started, m_drive.mountPoint() + "/"});
        EXPECT_TRUE(run.succeeded()) << run.output;
        EXPECT_EQ(run.output, expected);
    }
}

TEST_F(LoopDriveRefusal, RefusesADriveThatAlsoShowsElsewhere) {
    ASSERT_TRUE(m_drive.bindMountAt(m_dir / "zweiter Ort"));
    const std::optional<DriveInfo> drive = findDrive(m_drive.mountPoint());
    ASSERT_TRUE(drive.has_value());
    EXPECT_EQ(drive->mountPoint, m_drive.mountPoint());
    ASSERT_EQ(drive->otherMountPoints, std::vector<std::string>{m_dir / "zweiter Ort"});
    // With no protected places given, the second mount alone must be the reason for the refusal.
    EXPECT_NE(refusalReason(*drive, {}).find("außerdem unter " + m_dir / "zweiter Ort"),
              std::string::npos);
}

}  // namespace
}  // namespace halvaro::fs
