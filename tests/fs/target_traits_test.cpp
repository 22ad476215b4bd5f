// What a target's file system holds and whether it takes new entries, found
// by looking alone, as a run that writes nothing must: the same as the probe
// file finds, with the folders' times untouched.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fs/file_system.h"
#include "fs/posix_drive_process.h"
#include "support/drive_image.h"
#include "support/error_printer.h"
#include "support/temp_dir.h"
#include "support/without_access_override.h"

namespace halvaro::fs {
namespace {

namespace stdfs = std::filesystem;

// A time long past, given to the folders looked at, so that any entry made
// or removed in them shows as a new time.
constexpr timespec kLongAgo{1000000000, 0};

void setLongAgo(const std::string& folder) {
    const timespec times[2] = {kLongAgo, kLongAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
}

std::int64_t modifiedSeconds(const std::string& folder) {
    struct stat st {};
    ::stat(folder.c_str(), &st);
    return st.st_mtim.tv_sec;
}

// Looks at each of `looked` and expects what the probe finds in `probed`,
// the time of each of `watched` unchanged and no folder made.
void expectLookingAgreesWithTheProbe(FileSystem& fileSystem, const std::string& probed,
                                     const std::vector<std::string>& looked,
                                     const std::vector<std::string>& watched) {
    const TargetTraits probe = fileSystem.targetTraits(probed);
    for (const std::string& folder : watched) setLongAgo(folder);
    for (const std::string& folder : looked) {
        SCOPED_TRACE(folder);
        const bool there = stdfs::exists(folder);
        const TargetTraits looks = fileSystem.targetTraitsByLooking(folder);
        EXPECT_EQ(looks.foldsCase, probe.foldsCase);
        EXPECT_EQ(looks.storesLocalTime, probe.storesLocalTime);
        EXPECT_EQ(looks.fatNames, probe.fatNames);
        EXPECT_EQ(looks.maxFileSize, probe.maxFileSize);
        EXPECT_EQ(looks.name, probe.name);
        EXPECT_EQ(stdfs::exists(folder), there);
    }
    for (const std::string& folder : watched) {
        EXPECT_EQ(modifiedSeconds(folder), kLongAgo.tv_sec) << folder;
    }
    if (watched.empty()) return;
    // The probe itself does show in the folder's time.
    fileSystem.targetTraits(watched.front());
    EXPECT_NE(modifiedSeconds(watched.front()), kLongAgo.tv_sec);
}

TEST(TargetTraitsByLooking, AFolderOfTheSystemDisk) {
    const test::TempDir dir;
    dir.writeFile("Sicherung/Brief.txt", "x");
    const std::string empty = dir.makeDir("Sicherung/leer");
    const auto fileSystem = makePlatformFileSystem();
    expectLookingAgreesWithTheProbe(*fileSystem, dir / "Sicherung",
                                    {dir / "Sicherung", empty, dir / "Sicherung/neu/2017_07_20/"},
                                    {dir / "Sicherung", empty});
}

class TargetTraitsOnADrive : public ::testing::TestWithParam<FileSystemKind> {
protected:
    void SetUp() override {
        if (!m_drive.error().empty()) GTEST_SKIP() << "skipped: " << m_drive.error();
    }

    test::TempDir m_dir;
    test::DriveImage m_drive{m_dir.path(), GetParam()};
    std::unique_ptr<FileSystem> m_fileSystem = makePlatformFileSystem();
};

// A fresh drive (FAT and exFAT hold no name at all then, and FAT's top
// folder no time) and one with a backup on it, looked at in the folder, below
// it and where nothing is yet.
TEST_P(TargetTraitsOnADrive, LookingAloneFindsWhatTheProbeFinds) {
    const std::string top = m_drive.mountPoint();
    {
        SCOPED_TRACE("fresh drive");
        expectLookingAgreesWithTheProbe(*m_fileSystem, top, {top, top + "/Sicherung/2017_07_20/"},
                                        {});
    }
    const std::string backup = top + "/Sicherung";
    stdfs::create_directories(backup + "/leer");
    std::ofstream(backup + "/Brief.txt") << "x";
    SCOPED_TRACE("drive with a backup");
    expectLookingAgreesWithTheProbe(*m_fileSystem, backup,
                                    {backup, backup + "/leer", backup + "/leer/neu/"},
                                    {backup, backup + "/leer"});
}

INSTANTIATE_TEST_SUITE_P(Drives, TargetTraitsOnADrive, ::testing::ValuesIn(kAllFileSystemKinds),
                         [](const testing::TestParamInfo<FileSystemKind>& drive) {
                             return std::string(displayName(drive.param));
                         });

// An NTFS drive served by lowntfs-3g with ignore_case: it folds case, though
// its kind does not say so. Unmounted when the object goes.
class CaseIgnoringNtfs {
public:
    explicit CaseIgnoringNtfs(const std::string& folder) : m_mountPoint(folder + "/ntfs") {
        if (!test::runsAsRoot()) {
            m_error = "a FUSE drive needs root";
            return;
        }
        const std::string image = folder + "/ntfs.img";
        m_error = test::makeDriveImageFile(image);
        stdfs::create_directories(m_mountPoint);
        for (const std::vector<std::string>& step :
             {std::vector<std::string>{"mkntfs", "-F", "-Q", image},
              {"lowntfs-3g", "-o", "ignore_case", image, m_mountPoint}}) {
            if (!m_error.empty()) return;
            if (const fs::ToolResult tool = fs::runSystemTool(step); !tool.succeeded()) {
                m_error = step.front() + " (Debian: ntfs-3g): " + tool.message();
            }
        }
        m_mounted = m_error.empty();
    }
    ~CaseIgnoringNtfs() {
        if (m_mounted) test::takeOffMountsAt(m_mountPoint);
    }
    CaseIgnoringNtfs(const CaseIgnoringNtfs&) = delete;
    CaseIgnoringNtfs& operator=(const CaseIgnoringNtfs&) = delete;

    const std::string& error() const { return m_error; }
    const std::string& mountPoint() const { return m_mountPoint; }

private:
    std::string m_mountPoint;
    std::string m_error;
    bool m_mounted = false;
};

// Only a name already there tells such a drive; the kind of file system would not.
TEST(TargetTraitsByLooking, ReadsFoldingFromTheNamesThere) {
    const test::TempDir dir;
    const CaseIgnoringNtfs drive(dir.path());
    if (!drive.error().empty()) GTEST_SKIP() << "skipped: " << drive.error();
    const std::string backup = drive.mountPoint() + "/Sicherung";
    stdfs::create_directories(backup + "/leer");
    std::ofstream(backup + "/Brief.txt") << "x";
    const auto fileSystem = makePlatformFileSystem();
    ASSERT_TRUE(fileSystem->targetTraits(backup).foldsCase);
    expectLookingAgreesWithTheProbe(*fileSystem, backup,
                                    {backup, backup + "/leer", backup + "/neu/2017_07_20/"},
                                    {backup, backup + "/leer"});
}

TEST(MayWriteInto, LooksAtTheFolderOrTheNearestOneAbove) {
    const test::TempDir dir;
    dir.makeDir("frei");
    dir.writeFile("datei", "x");
    const std::string locked = dir.makeDir("nur-lesen");
    ::chmod(locked.c_str(), 0555);
    const auto fileSystem = makePlatformFileSystem();
    struct Case {
        const char* folder;
        ErrorKind asRoot;  // with the rights root has, or a user who owns it all
        ErrorKind asUser;  // with a user's rights
    };
    const Case cases[] = {
        {"frei", ErrorKind::None, ErrorKind::None},
        {"frei/neu/tiefer/", ErrorKind::None, ErrorKind::None},
        {"datei", ErrorKind::NotAFolder, ErrorKind::NotAFolder},
        {"datei/neu", ErrorKind::NotAFolder, ErrorKind::NotAFolder},
        {"nur-lesen", ErrorKind::None, ErrorKind::AccessDenied},
        {"nur-lesen/neu/", ErrorKind::None, ErrorKind::AccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = dir / c.folder;
        if (test::runsAsRoot()) {
            EXPECT_EQ(fileSystem->mayWriteInto(folder).kind(), c.asRoot);
        }
        EXPECT_EQ(test::runWithoutAccessOverride(
                      [&] { return static_cast<int>(fileSystem->mayWriteInto(folder).kind()); }),
                  static_cast<int>(c.asUser));
    }
    EXPECT_FALSE(stdfs::exists(dir / "frei/neu"));
}

// An immutable folder refuses root, too.
TEST(MayWriteInto, AnImmutableFolderRefusesEveryone) {
    if (!test::runsAsRoot()) GTEST_SKIP() << "skipped: chattr +i needs root";
    const test::TempDir dir;
    const std::string fixed = dir.makeDir("fest");
    if (std::system(("chattr +i '" + fixed + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "skipped: chattr +i is not possible here";
    }
    const auto fileSystem = makePlatformFileSystem();
    EXPECT_TRUE(fileSystem->mayWriteInto(fixed).is(ErrorKind::AccessDenied));
    EXPECT_TRUE(fileSystem->mayWriteInto(fixed + "/neu").is(ErrorKind::AccessDenied));
    EXPECT_EQ(std::system(("chattr -i '" + fixed + "'").c_str()), 0);
}

}  // namespace
}  // namespace halvaro::fs
