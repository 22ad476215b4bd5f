// What a run must never do: hang, back up its own target, or end as complete
// over files it left out.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "backup_run_fixture.h"
#include "run/file_collection.h"
#include "support/without_access_override.h"

namespace halvaro::run {
namespace {

namespace stdfs = std::filesystem;

// Lines of the log that begin with `head`.
std::vector<std::string> linesStartingWith(const RunLog& log, const std::string& head) {
    std::vector<std::string> lines;
    for (const std::string_view line : log) {
        if (line.starts_with(head)) lines.emplace_back(line);
    }
    return lines;
}

// Whether `line` reads "Error [path] ErrorCode [number](text)", behind a time
// stamp "[...]" or not.
bool readsAsAnErrorLine(std::string_view line) {
    if (line.starts_with('[')) line.remove_prefix(line.find(']') + 1);
    const std::size_t code = line.rfind("] ErrorCode [");
    if (!line.starts_with("Error [") || code == std::string_view::npos || !line.ends_with(')')) {
        return false;
    }
    std::string_view rest = line.substr(code + std::string_view("] ErrorCode [").size());
    const std::size_t digits = rest.find_first_not_of("0123456789");
    return digits > 0 && digits != std::string_view::npos && rest.substr(digits).starts_with("](");
}

class RunSafetyTest : public BackupRunTest {
protected:
    RunSafetyTest() { searchSubfolders(); }
};

// A source folder that is missing, cannot be read or lies too deep is named
// in the log in the error colour, as a failed file is; the summary stays as
// it is, and the run no longer counts as complete.
TEST_F(RunSafetyTest, FoldersLeftOutAreNamed) {
    writeSource("gut.txt", "x");
    writeSource("gesperrt/geheim.txt", "x");
    // Two files that fail: a FIFO, and a file whose place a folder takes.
    ASSERT_EQ(::mkfifo(source("rohr.txt").c_str(), 0600), 0);
    writeSource("ordner.txt", "x");
    stdfs::create_directories(target("ordner.txt"));
    ::chmod(source("gesperrt").c_str(), 0);
    // Folder names of 200 bytes, 25 deep: past the system's 4096 bytes for a path.
    std::string deep = source("tief");
    const std::string name(200, 't');
    stdfs::create_directories(deep);
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    for (int level = 0; level < 25; ++level) {
        ::mkdir(name.c_str(), 0755);
        ASSERT_EQ(::chdir(name.c_str()), 0);
        deep += "/" + name;
    }
    ASSERT_EQ(::chdir(m_dir.path().c_str()), 0);
    m_settings.CheckListBox_SourceDirs_Single = {{m_dir / "fehlt/", true},
                                                 {m_dir / "auch-nicht/", false}};

    const int outcome = test::runWithoutAccessOverride([&] {
        const RunResult result = start();
        const std::vector<std::string> left =
            linesStartingWith(result.log, "Error [" + m_dir.path());
        const std::vector<std::string> expected = {
            "Error [" + m_dir / "fehlt/" +
                "] ErrorCode [1013](Der Quellordner fehlt (Laufwerk nicht angeschlossen?), "
                "nichts daraus gesichert)",
            "Error [" + source("gesperrt/") + "] ErrorCode [" + std::to_string(EACCES) +
                "](Der Ordner kann nicht gelesen werden, nichts daraus gesichert: " +
                fs::Error::fromNative(EACCES).text() + ")",
        };
        if (left.size() != 3 || left[0] != expected[0] || left[1] != expected[1]) return 1;
        if (!left[2].ends_with("] ErrorCode [" + std::to_string(ENAMETOOLONG) +
                               "](Der Pfad ist länger, als das System erlaubt, nichts daraus "
                               "gesichert)")) {
            return 2;
        }
        if (result.leftOutCount != 3 || result.counters.CopiedCount != 1) return 3;
        if (std::find(result.log.begin(), result.log.end(),
                      "Error [nicht kopierte Dateien]: \t\t [ 2 ]") == result.log.end()) {
            return 4;  // the summary counts files, not folders
        }
        // Every other error line, a file's (with its time stamp) or a folder's,
        // reads as people read logs: "Error [path] ErrorCode [number](text)".
        int errorLines = 0;
        for (const std::string_view line : result.log) {
            if (line.find("Error [") == std::string_view::npos ||
                line.starts_with("Error [nicht kopierte Dateien]:")) {
                continue;
            }
            ++errorLines;
            if (!readsAsAnErrorLine(line)) return 6;
        }
        if (errorLines != 5) return 7;
        const LogLines& shown = m_host.report->lines;
        const auto line = std::find(shown.begin(), shown.end(), expected[0]);
        return shown.format(static_cast<std::size_t>(line - shown.begin())).color == Rgb{255, 0, 0}
                   ? 0
                   : 5;
    });
    EXPECT_EQ(outcome, 0);
}

// The target folder inside a source folder is never backed up into itself:
// the same count on every run, and one hint line says why.
TEST_F(RunSafetyTest, ATargetInsideTheSourceIsNeverCollected) {
    writeSource("a.txt", "A");
    writeSource("b/c.txt", "C");
    m_settings.Panel_Path = source("Sicherung");
    m_settings.CheckBox_TimeFolder = true;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        m_clock.local.day = 20 + run;  // a date folder a day
        const RunResult result = start();
        EXPECT_EQ(result.counters.CopiedCount, 2);
        EXPECT_EQ(linesStartingWith(result.log, "Anzahl gefundener Dateien: "),
                  std::vector<std::string>{"Anzahl gefundener Dateien: 2"});
        EXPECT_EQ(linesStartingWith(result.log, "Hinweis: Der Zielordner "),
                  std::vector<std::string>{"Hinweis: Der Zielordner " + source("Sicherung/") +
                                           " liegt in einem Quellordner und wird nicht "
                                           "mitgesichert."});
    }
}

// STOPP during the search ends the search there and the run with its stop
// line and summary; nothing is copied.
TEST_F(RunSafetyTest, StoppEndsTheSearch) {
    for (int i = 0; i < 50; ++i) writeSource("d" + std::to_string(i) + "/f.txt", "x");
    int searched = 0;
    m_host.onProcessEvents = [&](int) {
        if (++searched == 5) m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Stopp);
    };
    const RunResult result = start();
    EXPECT_EQ(result.end, RunEnd::Stopped);
    EXPECT_EQ(searched, 5) << "the walk ends at the next entry";
    EXPECT_EQ(result.counters.CopiedCount, 0);
    EXPECT_EQ(result.counters.ProcessedCount, 0);
    EXPECT_EQ(
        linesStartingWith(result.log, kT + ": Die Kopieraktion wurde bei Datei Nr. 1 "),
        std::vector<std::string>{
            kT + ": Die Kopieraktion wurde bei Datei Nr. 1 durch einen Benutzer abgebrochen!"});
    EXPECT_EQ(result.log.back(), aboutLines()[3]);
    EXPECT_FALSE(stdfs::exists(m_settings.Panel_Path + m_dir.path()));
}

// A line break in a file's name stays in its one line of the log.
TEST_F(RunSafetyTest, ControlCharactersInNamesAreShownEscaped) {
    writeSource("zwei\nZeilen.txt", "x");
    writeSource("tab\tund\x1b.txt", "y");
    writeSource(
        "csi\xC2\x9B"
        "2J \xC3\xA4.txt",
        "z");  // U+009B, then an ä that stays
    const std::vector<std::string> lines = fileLines(start().log);
    EXPECT_EQ(lines, (std::vector<std::string>{"Kopiert [" + source("csi\\u009b2J ä.txt") + "]",
                                               "Kopiert [" + source("tab\\tund\\x1b.txt") + "]",
                                               "Kopiert [" + source("zwei\\nZeilen.txt") + "]"}));
    EXPECT_EQ(test::readFile(target("zwei\nZeilen.txt")), "x") << "the name itself stays";
}

// The program's own temporary files, left by a killed copy, are removed in
// the folders a run writes to, and never collected from a source.
TEST_F(RunSafetyTest, LeftoverTemporariesAreRemovedAndNeverCollected) {
    writeSource("a.txt", "A");
    writeSource(".halvaro-4194303-1.tmp", "von einem abgebrochenen Lauf");
    m_settings.CheckBox_File_Hidden = true;
    const std::string leftover = writeTarget(".halvaro-4194303-2.tmp", "halbe Kopie");
    const RunResult result = start();
    EXPECT_EQ(linesStartingWith(result.log, "Anzahl gefundener Dateien: "),
              std::vector<std::string>{"Anzahl gefundener Dateien: 1"});
    EXPECT_FALSE(stdfs::exists(leftover));
    EXPECT_TRUE(stdfs::exists(source(".halvaro-4194303-1.tmp"))) << "a source is never changed";
}

// Links below the target folder are never followed: a link where a folder or
// the file should be fails that file, and nothing lands outside the target.
TEST_F(RunSafetyTest, NothingIsWrittenThroughALinkInTheTarget) {
    writeSource("a.txt", "A");
    writeSource("unter/b.txt", "B");
    writeSource("c.txt", "C");
    const std::string outside = m_dir.makeDir("draussen");
    m_dir.writeFile("draussen/c.txt", "fremd");
    stdfs::create_directories(target(""));
    stdfs::create_directory_symlink(outside, target("unter"));
    stdfs::create_symlink(outside + "/c.txt", target("c.txt"));
    m_settings.RadioGroup_FileHandling = 2;  // overwrite
    const RunResult result = start();
    EXPECT_EQ(result.counters.CopiedCount, 1);
    EXPECT_EQ(result.counters.ErrorCount, 2);
    const std::string because =
        "] ErrorCode [1007](Im Zielordner steht ein Verweis (Link) im Weg; ihm wird nicht gefolgt, "
        "nicht kopiert)";
    EXPECT_EQ(fileLines(result.log),
              (std::vector<std::string>{"Kopiert [" + source("a.txt") + "]",
                                        "Error [" + source("c.txt") + because,
                                        "Error [" + source("unter/b.txt") + because}));
    EXPECT_EQ(test::namesIn(outside), std::vector<std::string>{"c.txt"});
    EXPECT_EQ(test::readFile(outside + "/c.txt"), "fremd");
}

// A folder at a file's place fails that file with its own reason; the date
// test never takes the folder's date for the file's.
TEST_F(RunSafetyTest, AFolderAtTheTargetNameFailsTheFile) {
    writeSource("a.txt", "A");
    stdfs::create_directories(target("a.txt"));
    stdfs::last_write_time(target("a.txt"), stdfs::last_write_time(source("a.txt")));
    m_settings.CheckBox_CheckFileTimeDate = true;
    const RunResult result = start();
    EXPECT_EQ(result.counters.SameDateCount, 0);
    EXPECT_EQ(result.counters.ErrorCount, 1);
    EXPECT_EQ(
        fileLines(result.log),
        std::vector<std::string>{
            "Error [" + source("a.txt") +
            "] ErrorCode [1008](Am Ziel steht ein Ordner mit dem Namen der Datei, nicht kopiert)"});
}

// The file copied is the one collected: a source folder swapped for a link,
// or a file swapped for another, after the search is refused as changed.
TEST_F(RunSafetyTest, ASourceSwappedAfterTheSearchIsRefused) {
    writeSource("a.txt", "A");
    writeSource("ordner/b.txt", "B");
    writeSource("ordner/c.txt", "C");
    writeSource("z.txt", "Z");
    m_dir.writeFile("fremd/b.txt", "nicht aus der Quelle");
    m_dir.writeFile("fremd/c.txt", "nicht aus der Quelle");
    m_host.onProcessEvents = [this, swapped = false](int) mutable {
        if (swapped || m_host.callsStartingWith("status: Kopieren").empty()) return;
        swapped = true;
        stdfs::rename(source("ordner"), m_dir / "alt");
        stdfs::create_directory_symlink(m_dir / "fremd", source("ordner"));
        // Another file put in its place, as an editor saves: a file of its own.
        stdfs::rename(m_dir.writeFile("neu.txt", "neu hingelegt"), source("z.txt"));
    };
    const RunResult result = start();
    EXPECT_EQ(result.counters.CopiedCount, 1);
    EXPECT_EQ(result.counters.ErrorCount, 3);
    const std::string changed =
        "] ErrorCode [1002](Die Quelldatei wurde während des Kopierens verändert, nicht kopiert)";
    EXPECT_EQ(
        fileLines(result.log),
        (std::vector<std::string>{
            "Kopiert [" + source("a.txt") + "]", "Error [" + source("ordner/b.txt") + changed,
            "Error [" + source("ordner/c.txt") + changed, "Error [" + source("z.txt") + changed}));
    EXPECT_FALSE(stdfs::exists(target("ordner/b.txt")));
}

TEST(SystemFolders, ASearchOfSysClassEnds) {
    if (!stdfs::is_directory("/sys/class")) GTEST_SKIP() << "skipped: no /sys/class here";
    auto fileSystem = fs::makePlatformFileSystem();
    auto collator = fs::makePlatformCollator();
    settings::TBackupSettings settings;
    settings.CheckListBox_FileExt = {{"*", true}};
    settings.CheckListBox_SourceDirs_Multi = {{"/sys/class/", true}};
    fs::FileList found(*collator);
    collectFiles(*fileSystem, settings, 0, found);
    EXPECT_GT(found.size(), 10u);
}

}  // namespace
}  // namespace halvaro::run
