// The check of an existing backup against its checksum list.

#include "run/backup_check.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "backup_run_fixture.h"
#include "run/checksum_list.h"

namespace halvaro::run {
namespace {

namespace stdfs = std::filesystem;

class BackupCheckTest : public BackupRunTest {
protected:
    BackupCheckTest() {
        m_settings.CheckBox_VerifyCopies = true;
        m_settings.CheckBox_Log_FileNames = false;
    }

    CheckResult check() { return m_check.Sicherung_PruefenClick(m_settings); }

    // The check's lines of files, without their time stamps.
    static std::vector<std::string> fileLines(const RunLog& log) {
        return BackupRunTest::fileLines(log);
    }

    BackupCheck m_check{RunServices{*m_fileSystem, *m_collator, m_clock, m_random, m_host}};
};

// The files are looked at in the list's order; a changed one and a missing
// one are named, a folder at a file's place counts as missing; a link there
// is never followed.
TEST_F(BackupCheckTest, NamesWhatChangedOrWentInTheListsOrder) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        writeSource(name, std::string("Inhalt von ") + name);
    }
    ASSERT_EQ(start().counters.VerifiedCount, 5);
    std::ofstream(target("b.txt"), std::ios::binary | std::ios::in | std::ios::out) << "X";
    stdfs::remove(target("c.txt"));
    stdfs::remove(target("d.txt"));
    stdfs::create_directory(target("d.txt"));
    stdfs::remove(target("e.txt"));
    stdfs::create_symlink(source("e.txt"), target("e.txt"));
    const CheckResult result = check();
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_FALSE(result.inOrder());
    EXPECT_EQ(result.counters.ListedCount, 5);
    EXPECT_EQ(result.counters.FineCount, 1);
    EXPECT_EQ(result.counters.ChangedCount, 1);
    EXPECT_EQ(result.counters.MissingCount, 3);
    EXPECT_EQ(fileLines(result.log),
              (std::vector<std::string>{
                  "Error [" + target("b.txt") +
                      "] (verändert: der Inhalt weicht von seiner Prüfsumme ab)",
                  "Error [" + target("c.txt") + "] (fehlt in der Sicherung)",
                  "Error [" + target("d.txt") + "] (fehlt in der Sicherung)",
                  "Error [" + target("e.txt") + "] (fehlt in der Sicherung)",
              }));
    ASSERT_TRUE(m_host.report.has_value());
    EXPECT_EQ(*m_host.end, RunEnd::Completed);
}

// Files are opened ahead of their turn, a few and up to some MiB: a long
// list with long files among the short ones is still read whole, each file as
// it is, and what is wrong is named in the list's order.
TEST_F(BackupCheckTest, FilesOpenedAheadAreEachReadAsTheyAre) {
    std::vector<std::string> names;
    std::uint64_t bytes = 0;
    for (int i = 0; i < 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.txt", i);
        names.emplace_back(name);
        // Every seventh file longer than the bytes opened ahead.
        const std::size_t size = i % 7 == 3 ? (std::size_t{17} << 20) + 3 : 100 + i;
        writeSource(name, std::string(size, static_cast<char>('a' + i % 26)));
        bytes += size;
    }
    ASSERT_EQ(start().counters.VerifiedCount, 40);
    for (const int changed : {3, 4, 17, 39}) {
        std::ofstream(target(names[changed]), std::ios::binary | std::ios::in | std::ios::out)
            << "X";
    }
    for (const int missing : {9, 24}) stdfs::remove(target(names[missing]));
    const CheckResult result = check();
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_EQ(result.counters.CheckedCount, 40);
    EXPECT_EQ(result.counters.FineCount, 34);
    EXPECT_EQ(result.counters.ChangedCount, 4);
    EXPECT_EQ(result.counters.MissingCount, 2);
    const std::uint64_t missingBytes = (100 + 9) + (std::uint64_t{17} << 20) + 3;
    EXPECT_EQ(result.counters.BytesRead, bytes - missingBytes);
    const std::string changedText = "] (verändert: der Inhalt weicht von seiner Prüfsumme ab)";
    const std::string missingText = "] (fehlt in der Sicherung)";
    EXPECT_EQ(fileLines(result.log), (std::vector<std::string>{
                                         "Error [" + target(names[3]) + changedText,
                                         "Error [" + target(names[4]) + changedText,
                                         "Error [" + target(names[9]) + missingText,
                                         "Error [" + target(names[17]) + changedText,
                                         "Error [" + target(names[24]) + missingText,
                                         "Error [" + target(names[39]) + changedText,
                                     }));
}

// With date folders, the newest date folder that holds a list is checked;
// a backup without any list checks nothing and is not in order.
TEST_F(BackupCheckTest, TheNewestDateFolderWithAListIsChecked) {
    m_settings.CheckBox_TimeFolder = true;
    writeSource("a.txt", "a");
    m_clock.local = {2016, 3, 1, 10, 0, 0, 0};
    ASSERT_EQ(start().counters.VerifiedCount, 1);
    m_clock.local = {2017, 7, 20, 14, 3, 12, 345};
    ASSERT_EQ(start().counters.VerifiedCount, 1);
    m_dir.makeDir("dst/2018_01_01");  // newer, but no backup of ours
    CheckResult result = check();
    EXPECT_TRUE(result.inOrder());
    EXPECT_EQ(result.folder, m_dir / "dst/2017_07_20/");

    stdfs::remove(m_dir / ("dst/2017_07_20/" + std::string(kChecksumListName)));
    stdfs::remove(m_dir / ("dst/2016_03_01/" + std::string(kChecksumListName)));
    result = check();
    EXPECT_TRUE(result.noList);
    EXPECT_FALSE(result.inOrder());
    EXPECT_EQ(result.counters.CheckedCount, 0);
}

// PAUSE holds the check with its lines in the log; STOPP ends it at the file
// at hand, which is not counted, and the check is not in order.
TEST_F(BackupCheckTest, PauseAndStopActAtTheFiles) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeSource(name, name);
    ASSERT_EQ(start().counters.VerifiedCount, 3);
    int count = 0;
    m_host.onProcessEvents = [&](int) {
        ++count;
        if (count == 1) m_check.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
        if (count == 3) m_check.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
        if (count == 5) m_check.Panel_PauseStoppBackupClick(PauseStopPanel::Stopp);
    };
    const CheckResult result = check();
    EXPECT_EQ(result.end, RunEnd::Stopped);
    EXPECT_FALSE(result.inOrder());
    EXPECT_EQ(result.counters.CheckedCount, 2);
    bool paused = false;
    bool stopped = false;
    for (const std::string_view line : result.log) {
        paused = paused || line.find("Kaffepause eingelegt") != std::string_view::npos;
        stopped = stopped || line.find("bei Datei Nr. 3 durch einen Benutzer abgebrochen") !=
                                 std::string_view::npos;
    }
    EXPECT_TRUE(paused);
    EXPECT_TRUE(stopped);
    // The next check starts afresh.
    m_host.onProcessEvents = nullptr;
    EXPECT_TRUE(check().inOrder());
}

}  // namespace
}  // namespace halvaro::run
