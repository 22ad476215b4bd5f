// Verified runs and the check on drives the test makes: ext4 on a loop
// image, exFAT through FUSE. Needs root; skipped, with the reason, otherwise.

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "backup_run_fixture.h"
#include "run/backup_check.h"
#include "run/checksum_list.h"
#include "support/drive_image.h"
#include "support/faulty_file_system.h"

namespace halvaro::run {
namespace {

std::string driveName(const testing::TestParamInfo<fs::FileSystemKind>& drive) {
    return std::string(fs::displayName(drive.param));
}

// The output of shell command `command` and its exit code.
int shell(const std::string& command, std::string& out) {
    out.clear();
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class VerifiedDriveTest : public BackupRunTest,
                          public ::testing::WithParamInterface<fs::FileSystemKind> {
protected:
    VerifiedDriveTest() {
        m_settings.CheckBox_VerifyCopies = true;
        m_settings.Edit_SetRoot = m_dir / "src";
        m_settings.CheckListBox_SourceDirs_Single.clear();
        m_settings.CheckListBox_SourceDirs_Multi = {{m_dir / "src/", true}};
        m_settings.Panel_Path = m_drive.mountPoint() + "/ziel";
    }
    void SetUp() override {
        if (!m_drive.error().empty()) GTEST_SKIP() << "skipped: " << m_drive.error();
    }

    std::string backup(const std::string& name = {}) const {
        return m_drive.mountPoint() + "/ziel/" + name;
    }

    // A tree of small files and one long one, each of its own content.
    void writeTree() {
        for (int i = 0; i < 30; ++i) {
            writeSource(
                "ordner " + std::to_string(i % 3) + "/datei" + std::to_string(i) + ".txt",
                "Inhalt " + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 97, 'q'));
        }
        std::string big(3 << 20, '\0');
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
        writeSource("gross.txt", big);
    }

    CheckResult check() {
        BackupCheck checker{RunServices{*m_fileSystem, *m_collator, m_clock, m_random, m_host}};
        return checker.Sicherung_PruefenClick(m_settings);
    }

    test::TempDir m_drives;
    test::DriveImage m_drive{m_drives.path(), GetParam()};
};

std::size_t linesWith(const RunLog& log, std::string_view part) {
    std::size_t count = 0;
    for (const std::string_view line : log) count += line.find(part) != std::string_view::npos;
    return count;
}

// Every copy is published and listed; xxh128sum accepts the list on the
// drive; ext4 is read past the cache, the FUSE drive says it is not.
TEST_P(VerifiedDriveTest, AVerifiedRunPublishesAndListsEveryCopy) {
    writeTree();
    const RunResult result = start();
    EXPECT_EQ(result.counters.CopiedCount, 31);
    EXPECT_EQ(result.counters.VerifiedCount, 31);
    EXPECT_EQ(ChecksumList::parse(test::readFile(backup(kChecksumListName))).entries().size(), 31u);
    EXPECT_EQ(linesWith(result.log, "Zwischenspeicher"),
              GetParam() == fs::FileSystemKind::Ext4 ? 0u : 1u);
    std::string said;
    if (::access("/usr/bin/xxh128sum", X_OK) == 0) {
        EXPECT_EQ(shell("cd '" + backup() + "' && xxh128sum --quiet -c " + kChecksumListName, said),
                  0)
            << said;
    }
    EXPECT_TRUE(check().inOrder());
}

// A copy changed between writing and reading back (the test file system
// stands in for a failing drive) is not published; the old version stays.
TEST_P(VerifiedDriveTest, ACopyChangedBeforeItIsReadBackIsNotPublished) {
    writeSource("brief.txt", "alte Fassung");
    ASSERT_EQ(start().counters.VerifiedCount, 1);
    m_settings.RadioGroup_FileHandling = 2;
    writeSource("brief.txt", "neue Fassung");
    test::FaultyFileSystem failing(*m_fileSystem);
    failing.faults.afterReadBack = [](const std::string&, std::uint64_t, char* data,
                                      std::size_t& got) {
        if (got > 0) data[0] = 'N';
    };
    BackupRun run{RunServices{failing, *m_collator, m_clock, m_random, m_host}};
    const RunResult result = run.RahmenPanel_StartBackupClick(m_settings);
    EXPECT_EQ(result.counters.VerifyFailedCount, 1);
    EXPECT_EQ(test::readFile(backup("brief.txt")), "alte Fassung");
    EXPECT_EQ(test::namesIn(backup()), (std::vector<std::string>{kChecksumListName, "brief.txt"}));
    EXPECT_TRUE(check().inOrder());
}

// Where the bytes `content` lie on `device`, read whole; -1 unless they lie
// there exactly once.
off_t onlyPlaceOf(const std::string& device, const std::string& content) {
    const std::string image = test::readFile(device);
    const std::size_t at = image.find(content);
    if (at == std::string::npos || image.find(content, at + 1) != std::string::npos) return -1;
    return static_cast<off_t>(at);
}

// Where file `path`'s first byte lies on its drive, by filefrag (which FUSE
// does not answer); -1 when it could not be found.
off_t placeByFilefrag(const std::string& path, std::string& said) {
    // The offsets in the drive's own blocks (a small ext4 has 1 KiB blocks).
    struct statvfs drive {};
    if (::statvfs(path.c_str(), &drive) != 0) return -1;
    const auto blockSize = static_cast<off_t>(drive.f_bsize);
    if (shell("filefrag -v -b" + std::to_string(blockSize) + " '" + path + "'", said) != 0) {
        return -1;
    }
    // "   0:        0..       0:      34816..     34816:      1:   last,eof"
    const std::size_t row = said.find("   0:");
    if (row == std::string::npos) return -1;
    const std::size_t colon = said.find(':', said.find("..", row));
    const long long block = std::stoll(said.substr(colon + 1));
    return block > 0 ? static_cast<off_t>(block) * blockSize : -1;
}

// One byte flipped inside a copy's blocks on the image, written with the
// drive unmounted, is found by the check as exactly that file. Its place: by
// filefrag on ext4; through FUSE, where the file's content lies on the image.
TEST_P(VerifiedDriveTest, AByteFlippedOnTheDriveIsFoundInItsFile) {
    writeTree();
    ASSERT_EQ(start().counters.VerifiedCount, 31);
    const std::string victim = backup("ordner 1/datei13.txt");
    const bool fuse = GetParam() != fs::FileSystemKind::Ext4;
    std::string said;
    off_t at = fuse ? 0 : placeByFilefrag(victim, said);
    ASSERT_GE(at, 0) << said;
    ASSERT_TRUE(m_drive.takeOff());
    if (fuse) at = onlyPlaceOf(m_drive.device(), test::readFile(source("ordner 1/datei13.txt")));
    ASSERT_GE(at, 0);
    {
        const int fd = ::open(m_drive.device().c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        char byte = 0;
        ASSERT_EQ(::pread(fd, &byte, 1, at + 3), 1);
        byte = static_cast<char>(byte ^ 0x01);
        ASSERT_EQ(::pwrite(fd, &byte, 1, at + 3), 1);
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    ASSERT_TRUE(m_drive.mountAgain()) << m_drive.error();
    m_settings.CheckBox_Log_FileNames = false;
    const CheckResult result = check();
    EXPECT_FALSE(result.inOrder());
    EXPECT_EQ(result.counters.ChangedCount, 1);
    EXPECT_EQ(result.counters.FineCount, 30);
    std::vector<std::string> lines = fileLines(result.log);
    // The FUSE drive's hint that it is read through the system's cache comes first.
    if (fuse && !lines.empty() && lines.front().starts_with("Hinweis:")) lines.erase(lines.begin());
    EXPECT_EQ(lines,
              std::vector<std::string>{"Error [" + victim +
                                       "] (verändert: der Inhalt weicht von seiner Prüfsumme ab)"});
    if (::access("/usr/bin/xxh128sum", X_OK) == 0) {
        EXPECT_EQ(shell("cd '" + backup() + "' && xxh128sum --quiet -c " + kChecksumListName, said),
                  1);
        EXPECT_NE(said.find("datei13.txt: FAILED"), std::string::npos) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, VerifiedDriveTest,
                         testing::Values(fs::FileSystemKind::Ext4, fs::FileSystemKind::ExFat),
                         driveName);

}  // namespace
}  // namespace halvaro::run
