// The copy onto the file systems of USB drives (FAT32, exFAT through FUSE):
// no unnamed files, no rename that refuses a taken name, no hard links, and
// on FAT32 no Unix modes. Needs root; skipped, with the reason, otherwise.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fs/file_copy.h"
#include "fs/linux_copy_files.h"
#include "fs/linux_write_abilities.h"
#include "support/drive_image.h"
#include "support/error_printer.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace halvaro::fs {
namespace {

namespace stdfs = std::filesystem;

std::string driveName(const testing::TestParamInfo<FileSystemKind>& drive) {
    return std::string(displayName(drive.param));
}

class RemovableCopyTest : public ::testing::TestWithParam<FileSystemKind> {
protected:
    void SetUp() override {
        if (!m_drive.error().empty()) GTEST_SKIP() << "skipped: " << m_drive.error();
    }
    std::string onDrive(const std::string& name) const { return m_drive.mountPoint() + "/" + name; }

    test::TempDir m_source;
    test::TempDir m_dir;
    test::DriveImage m_drive{m_dir.path(), GetParam()};
    std::unique_ptr<FileSystem> m_platform = makePlatformFileSystem();
};

// A file that another program puts under the name meanwhile, here in other
// letter case, is never written over, though the drive has no rename that
// refuses a taken name; the steps it refuses are not tried again.
TEST_P(RemovableCopyTest, ANameTakenMeanwhileIsNeverOverwritten) {
    const std::string source = m_source.writeFile("brief.txt", "unser");
    ::chmod(source.c_str(), 0600);
    test::FaultyFileSystem fileSystem(*m_platform);
    fileSystem.faults.beforePublish = [&](const std::string& path) {
        if (path == onDrive("Ordner/brief.txt"))
            std::ofstream(onDrive("Ordner/BRIEF.TXT")) << "fremd";
    };
    EXPECT_EQ(copyFile(fileSystem, source, onDrive("Ordner/brief.txt"), CollisionRule::Refuse),
              Error::fromNative(EEXIST));
    EXPECT_EQ(test::readFile(onDrive("Ordner/brief.txt")), "fremd");
    EXPECT_EQ(test::namesIn(onDrive("Ordner")), std::vector<std::string>{"BRIEF.TXT"});

    stdfs::remove(onDrive("Ordner/BRIEF.TXT"));
    ASSERT_EQ(
        copyFile(fileSystem, source, onDrive("Ordner/brief.txt"), CollisionRule::RenameBeside),
        Error());
    EXPECT_EQ(test::readFile(onDrive("Ordner/BRIEF.TXT")), "fremd");
    EXPECT_EQ(test::readFile(onDrive("Ordner/brief - Kopie.txt")), "unser");

    // What the drive refused is learned for the files that follow.
    WriteAbilityRegistry registry;
    const std::string folder = onDrive("Ordner/");
    std::unique_ptr<NewFile> file;
    const SharedFolder open = std::make_shared<const UniqueFd>(
        ::open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(createLinuxNewFile(open, folder, registry, nullptr, file), Error());
    ASSERT_EQ(file->write("x", 1), Error());
    ASSERT_EQ(file->publish("neu.txt", false), Error());
    WriteAbilities* abilities = registry.find(folder);
    ASSERT_NE(abilities, nullptr);
    EXPECT_EQ(abilities->unnamedFiles, Ability::No);
    EXPECT_EQ(abilities->renameNoReplace, Ability::No);
    EXPECT_EQ(abilities->hardLinks, Ability::No);
    EXPECT_TRUE(abilities->verifyTimes);
    EXPECT_TRUE(abilities->localTime);
}

// FAT32 holds no Unix modes: the copy of a private file succeeds all the same.
TEST_P(RemovableCopyTest, ModesAreBestEffort) {
    const std::string source = m_source.writeFile("geheim.txt", "privat");
    ::chmod(source.c_str(), 0600);
    const timespec times[2] = {{1500000001, 0}, {1500000001, 0}};
    ::utimensat(AT_FDCWD, source.c_str(), times, 0);
    ASSERT_EQ(copyFile(*m_platform, source, onDrive("geheim.txt"), CollisionRule::Overwrite),
              Error());
    ASSERT_EQ(copyFile(*m_platform, source, onDrive("geheim.txt"), CollisionRule::Overwrite),
              Error());
    EXPECT_EQ(test::readFile(onDrive("geheim.txt")), "privat");
    struct stat st {};
    ASSERT_EQ(::stat(onDrive("geheim.txt").c_str(), &st), 0);
    EXPECT_LE(std::abs(st.st_mtim.tv_sec - 1500000001), 2);
}

// The drive has no unnamed files: the new file a writing thread was to make
// is refused there and made the drive's way when the copy is finished.
TEST_P(RemovableCopyTest, ANewFileTheWritingThreadCannotMakeIsMadeTheDrivesWay) {
    std::unique_ptr<TargetRoot> root;
    ASSERT_EQ(m_platform->openTargetRoot(m_drive.mountPoint() + "/", root), Error());
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "brief" + std::to_string(i) + ".txt";
        const std::string source = m_source.writeFile(name, "Inhalt " + std::to_string(i));
        StagedCopy copy(
            *m_platform, *root,
            {source, nullptr, "Ordner/" + name, CollisionRule::Refuse, UINT64_MAX, {}, false, {}});
        copy.openLeavingTarget();
        std::thread([&copy] { copy.write(); }).join();
        ASSERT_EQ(copy.finish(), Error());
        EXPECT_EQ(test::readFile(onDrive("Ordner/" + name)), "Inhalt " + std::to_string(i));
        names.push_back(name);
    }
    EXPECT_EQ(test::namesIn(onDrive("Ordner")), names);
}

INSTANTIATE_TEST_SUITE_P(FuseDrives, RemovableCopyTest,
                         testing::Values(FileSystemKind::Fat32, FileSystemKind::ExFat), driveName);

}  // namespace
}  // namespace halvaro::fs
