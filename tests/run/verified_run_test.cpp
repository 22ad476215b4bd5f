// Runs with "Kopien prüfen": copies proven on the drive, and the backup's checksum list.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "backup_run_fixture.h"
#include "fs/content_hash.h"
#include "run/checksum_list.h"
#include "run/rtf_writer.h"
#include "support/faulty_file_system.h"

namespace halvaro::run {
namespace {

namespace stdfs = std::filesystem;

fs::ContentHash hashOf(const std::string& content) {
    fs::ContentHasher hasher;
    hasher.add(content.data(), content.size());
    return hasher.result();
}

// What `xxh128sum -c` says of the list in `folder`, run there: its exit code
// and its output lines.
int toolCheck(const std::string& folder, std::vector<std::string>& lines) {
    lines.clear();
    const std::string command =
        "cd '" + folder + "' && xxh128sum -c " + kChecksumListName + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        lines.emplace_back(line);
        if (!lines.back().empty() && lines.back().back() == '\n') lines.back().pop_back();
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveTool() { return ::access("/usr/bin/xxh128sum", X_OK) == 0; }

class VerifiedRunTest : public BackupRunTest {
protected:
    VerifiedRunTest() {
        m_settings.CheckBox_VerifyCopies = true;
        m_settings.CheckListBox_SourceDirs_Single.clear();
        m_settings.CheckListBox_SourceDirs_Multi = {{m_dir / "src/", true}};
    }

    // The list of the backup in dst/ (or its date folder).
    ChecksumList listIn(const std::string& folder) const {
        return ChecksumList::parse(test::readFile(folder + "/" + kChecksumListName));
    }
    // A target file's name in the list: relative to dst/.
    std::string listed(const std::string& name) const {
        return m_dir.path().substr(1) + "/src/" + name;
    }

    static std::vector<std::string> linesWith(const RunLog& log, std::string_view part) {
        std::vector<std::string> out;
        for (const std::string_view line : log) {
            if (line.find(part) != std::string_view::npos) out.emplace_back(line);
        }
        return out;
    }

    RunResult startThrough(fs::FileSystem& fileSystem) {
        BackupRun run{RunServices{fileSystem, *m_collator, m_clock, m_random, m_host}};
        return run.RahmenPanel_StartBackupClick(m_settings);
    }
};

// Every copy is published and listed with its checksum, in the backup's own
// folder (the date folder where one is used), and xxh128sum accepts the list;
// small files (copied by the workers) and a long one alike.
TEST_F(VerifiedRunTest, EveryCopyIsPublishedAndListedForTheTool) {
    const std::string big(std::size_t{600} << 10, 'x');
    writeSource("a.txt", "erste");
    writeSource("Unter Ordner/b.txt", "zweite");
    writeSource("c.txt", big);
    for (int i = 0; i < 40; ++i)
        writeSource("viele/" + std::to_string(i) + ".txt", std::to_string(i));
    for (const bool timeFolder : {false, true}) {
        SCOPED_TRACE(timeFolder ? "date folder" : "target folder");
        stdfs::remove_all(m_dir / "dst");
        m_settings.CheckBox_TimeFolder = timeFolder;
        const RunResult result = start();
        EXPECT_EQ(result.counters.CopiedCount, 43);
        EXPECT_EQ(result.counters.VerifiedCount, 43);
        EXPECT_EQ(result.counters.VerifyFailedCount, 0);
        EXPECT_FALSE(result.checksumListFailed);
        const std::string backup = m_dir / (timeFolder ? "dst/2017_07_20" : "dst");
        const ChecksumList list = listIn(backup);
        EXPECT_EQ(list.entries().size(), 43u);
        EXPECT_EQ(list.entries().at(listed("c.txt")), hashOf(big));
        EXPECT_EQ(list.entries().at(listed("Unter Ordner/b.txt")), hashOf("zweite"));
        EXPECT_EQ(linesWith(result.log, "Geprüft ["),
                  std::vector<std::string>{"Geprüft [vom Ziel zurückgelesen]: \t [ 43 ]"});
        EXPECT_EQ(linesWith(result.log, "Kopie weicht ab"),
                  std::vector<std::string>{"Error [Kopie weicht ab]: \t\t\t [ 0 ]"});
        // On a disk nothing is read through the cache.
        EXPECT_TRUE(linesWith(result.log, "Zwischenspeicher").empty());
        if (!haveTool()) continue;
        std::vector<std::string> said;
        EXPECT_EQ(toolCheck(backup, said), 0);
        EXPECT_EQ(said.size(), 43u);
        EXPECT_TRUE(std::all_of(said.begin(), said.end(),
                                [](const std::string& line) { return line.ends_with(": OK"); }));
    }
}

// Off, the run writes no list and its summary keeps its lines.
TEST_F(VerifiedRunTest, OffWritesNoListAndNoLines) {
    m_settings.CheckBox_VerifyCopies = false;
    writeSource("a.txt", "erste");
    const RunResult result = start();
    EXPECT_EQ(result.counters.CopiedCount, 1);
    EXPECT_FALSE(stdfs::exists(m_dir / ("dst/" + std::string(kChecksumListName))));
    EXPECT_TRUE(linesWith(result.log, "Geprüft").empty());
    EXPECT_TRUE(linesWith(result.log, "weicht ab").empty());
}

// A later run updates the entries of the files it copies and keeps those of
// the files it leaves alone.
TEST_F(VerifiedRunTest, ALaterRunUpdatesWhatItCopiesAndKeepsTheRest) {
    writeSource("a.txt", "alt a");
    writeSource("b.txt", "alt b");
    ASSERT_EQ(start().counters.VerifiedCount, 2);
    m_settings.RadioGroup_FileHandling = 2;  // overwrite
    m_settings.CheckBox_CheckFileTimeDate = true;
    writeSource("a.txt", "neu a, länger");
    stdfs::last_write_time(source("a.txt"),
                           stdfs::last_write_time(source("a.txt")) + std::chrono::hours(1));
    const RunResult result = start();
    EXPECT_EQ(result.counters.CopiedCount, 1);
    EXPECT_EQ(result.counters.SameDateCount, 1);
    const ChecksumList list = listIn(m_dir / "dst");
    EXPECT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(list.entries().at(listed("a.txt")), hashOf("neu a, länger"));
    EXPECT_EQ(list.entries().at(listed("b.txt")), hashOf("alt b"));
    std::vector<std::string> said;
    if (haveTool()) {
        EXPECT_EQ(toolCheck(m_dir / "dst", said), 0);
    }
}

// A copy that the drive gives back changed is not published: the old
// version and its entry stay, the file is an error of its own, and the
// summary counts it.
TEST_F(VerifiedRunTest, ACopyReadBackChangedIsAnErrorAndTheOldVersionStays) {
    writeSource("a.txt", "alt a");
    writeSource("b.txt", "alt b");
    ASSERT_EQ(start().counters.VerifiedCount, 2);
    m_settings.RadioGroup_FileHandling = 2;
    writeSource("a.txt", "neu a");
    writeSource("b.txt", "neu b");
    test::FaultyFileSystem failing(*m_fileSystem);
    failing.faults.afterReadBack = [](const std::string&, std::uint64_t, char* data,
                                      std::size_t& got) {
        if (got > 4 && std::string_view(data, got) == "neu b") data[4] = 'X';
    };
    const RunResult result = startThrough(failing);
    EXPECT_EQ(result.counters.CopiedCount, 1);
    EXPECT_EQ(result.counters.ErrorCount, 1);
    EXPECT_EQ(result.counters.VerifiedCount, 1);
    EXPECT_EQ(result.counters.VerifyFailedCount, 1);
    EXPECT_EQ(test::readFile(target("a.txt")), "neu a");
    EXPECT_EQ(test::readFile(target("b.txt")), "alt b");
    EXPECT_EQ(fileLines(result.log), (std::vector<std::string>{
                                         "Kopiert [" + source("a.txt") + "]",
                                         "Error [" + source("b.txt") + "] ErrorCode [1014](" +
                                             fs::kCopyDiffers.text() + ")",
                                     }));
    EXPECT_EQ(linesWith(result.log, "Kopie weicht ab]"),
              std::vector<std::string>{"Error [Kopie weicht ab]: \t\t\t [ 1 ]"});
    const ChecksumList list = listIn(m_dir / "dst");
    EXPECT_EQ(list.entries().at(listed("a.txt")), hashOf("neu a"));
    EXPECT_EQ(list.entries().at(listed("b.txt")), hashOf("alt b"));
}

// A drive that cannot be read past the cache (memory here) says so once.
TEST_F(VerifiedRunTest, ADriveReadThroughTheCacheIsNamedOnce) {
    if (!stdfs::is_directory("/dev/shm")) GTEST_SKIP() << "skipped: no /dev/shm here";
    test::TempDir memory("/dev/shm");
    m_settings.Panel_Path = memory.path();
    writeSource("a.txt", "a");
    writeSource("b.txt", "b");
    const RunResult result = start();
    EXPECT_EQ(result.counters.VerifiedCount, 2);
    EXPECT_EQ(linesWith(result.log, "Zwischenspeicher").size(), 1u);
}

}  // namespace
}  // namespace halvaro::run

namespace halvaro::run {
namespace {

// A file of the user's under the list's name, found there or copied there
// by the run itself, is never written over by the list; the run says so.
TEST_F(VerifiedRunTest, AFileUnderTheListsNameIsNeverWrittenOver) {
    m_settings.Edit_SetRoot = m_dir / "src";
    m_settings.CheckListBox_FileExt = {{"*.* (alle)", true}};
    writeSource("a.txt", "a");
    const std::string listPath = m_dir / ("dst/" + std::string(kChecksumListName));
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied by the run" : "found there");
        stdfs::remove_all(m_dir / "dst");
        stdfs::remove(source(kChecksumListName));
        if (copied) {
            writeSource(kChecksumListName, "Notizen");
        } else {
            m_dir.writeFile("dst/" + std::string(kChecksumListName), "Notizen");
        }
        const RunResult result = start();
        EXPECT_EQ(test::readFile(listPath), "Notizen");
        EXPECT_TRUE(result.checksumListFailed);
        EXPECT_EQ(linesWith(result.log, "ErrorCode [1015]").size(), 1u);
    }
}

}  // namespace
}  // namespace halvaro::run

namespace halvaro::run {
namespace {

// The report the window shows and saves as RTF names the verification in
// the summary, the copies read back in green and those that differ in red.
TEST_F(VerifiedRunTest, TheReportNamesTheVerificationInItsColours) {
    writeSource("a.txt", "a");
    start();
    ASSERT_TRUE(m_host.report.has_value());
    const StatusLog& report = *m_host.report;
    bool verified = false;
    bool differing = false;
    for (std::size_t i = 0; i < report.lines.size(); ++i) {
        const StatusLine line = report.line(i);
        if (line.text.starts_with("Geprüft [vom Ziel zurückgelesen]")) {
            verified = true;
            EXPECT_EQ(line.color, (Rgb{0, 128, 0}));
        }
        if (line.text.starts_with("Error [Kopie weicht ab]")) {
            differing = true;
            EXPECT_EQ(line.color, (Rgb{255, 0, 0}));
        }
    }
    EXPECT_TRUE(verified);
    EXPECT_TRUE(differing);
    const std::string rtf = toRtf(report);
    EXPECT_NE(rtf.find("Gepr\\u252\\'3fft [vom Ziel zur\\u252\\'3fckgelesen]:"), std::string::npos);
    EXPECT_NE(rtf.find("Error [Kopie weicht ab]:"), std::string::npos);
}

}  // namespace
}  // namespace halvaro::run
