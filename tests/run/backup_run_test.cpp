/*
 * These tests drive whole backup runs over real temporary folders and judge them by the returned
 * log, counters and end, by the files in the target and by the calls the recording host has noted.
 * The clock stands still unless a test moves it, so time stamps, speeds and projected times can be
 * compared as exact text. A click during a run is imitated from onProcessEvents, which the run
 * calls while it works; the run acts on the mark such a click leaves at its next check. Host
 * records and settings live on between runs of one test, so a test that starts several runs has to
 * reset what it compares.
 */
#include "run/backup_run.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

#include "backup_run_fixture.h"
#include "fs/collation.h"
#include "fs/file_system.h"
#include "run/copy_decision.h"
#include "support/faulty_file_system.h"
#include "support/recording_run_host.h"
#include "support/temp_dir.h"

namespace halvaro::run {
namespace {

namespace stdfs = std::filesystem;

// The small run covers a new file (a.txt, b.txt), a file already in the target (c.txt, skipped and
// left as it was) and one whose extension is listed but not ticked (d.doc, not even counted as
// found).
TEST_F(BackupRunTest, ExactLogOfASmallRun) {
    writeSource("a.txt", "A");
    writeSource("b.txt", "B");
    writeSource("c.txt", "C new");
    writeSource("d.doc", "not searched");
    writeTarget("c.txt", "C old");
    const RunResult result = start();

    // The whole log is compared, so a changed tab, blank line or single-space line fails here. The
    // sums have to agree: 3 processed are 2 copied and 1 skipped, and the total of files not
    // copied is 0 + 0 + 0 + 1 = 1.
    const RunLog expected{
        "",
        "Log Start [" + kT + "]",
        "",
        "Save_Path = " + m_dir.path() + "/dst/",
        "",
        "Starte: Dateisuche [" + kT + "]",
        "Fertig: Dateisuche [" + kT + "]",
        "Anzahl gefundener Dateien: 3",
        "",
        "Starte Ausschlussliste [" + kT + "]",
        "Fertig: Ausschlussliste [" + kT + "]",
        "Anzahl ausgeschlossener Dateien: 0",
        "",
        kShort + "Kopiert [" + source("a.txt") + "]",
        kShort + "Kopiert [" + source("b.txt") + "]",
        kShort + "[Überspringe vorhandene ZielDatei] " + source("c.txt"),
        "",
        "Fertig: \t\t\t\t [ 3 ] Dateien verarbeitet.",
        "Davon ..",
        "Kopiert [erfolgreich] \t\t\t [ 2 ]",
        "Übersprungen [erfolgreich] \t\t [ 1 ]",
        "[DateiDatum] (nicht kopierte Dateien): \t [ 0 ]",
        "[Datei gesperrt] (nicht kopierte Dateien): \t [ 0 ]",
        "Error [nicht kopierte Dateien]: \t\t [ 0 ]",
        " ",
        "Gesamt [nicht kopierte Dateien]: \t [ 1 ]",
        " ",
        " ",
        "Log End [" + kT + "]",
        " ",
        " ",
        aboutLines()[0],
        aboutLines()[1],
        aboutLines()[2],
        "",
        aboutLines()[3],
    };
    EXPECT_EQ(result.log, expected);
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_EQ(test::readFile(target("a.txt")), "A");
    EXPECT_EQ(test::readFile(target("c.txt")), "C old");
    EXPECT_FALSE(stdfs::exists(target("d.doc")));

    // The report: the log coloured, then the duration; the run handed over as completed.
    ASSERT_TRUE(m_host.report);
    const StatusLog& report = *m_host.report;
    // The report holds the 36 log lines and two more, the last of them the duration. Its line
    // numbers match the log's: 13 is the first copied file, 15 the skipped one, each kind with its
    // own colour.
    ASSERT_EQ(report.lines.size(), expected.size() + 2);
    EXPECT_EQ(report.line(13).color, (Rgb{0, 128, 0}));
    EXPECT_EQ(report.line(15).color, (Rgb{0, 128, 128}));
    EXPECT_EQ(report.lines.back(), "Gesamtdauer [00 Stunden : 00 Minuten : 00 Sekunden]");
    EXPECT_EQ(m_host.end, RunEnd::Completed);
    EXPECT_FALSE(m_run.isRunning());
    // The range is the highest file index, not the count: 3 files give 2. A run without files
    // gives 0, not -1, as RunThatFindsNoFile checks.
    EXPECT_EQ(m_host.callsStartingWith("progressRange: "),
              std::vector<std::string>{"progressRange: 2"});
    // The caption counts from zero, so the first of three files is shown as (0/3). The log's
    // "Datei Nr." counts from one.
    EXPECT_EQ(m_host.callsStartingWith("status: Kopieren").front(),
              "status: Kopieren - Bitte warten.. (0/3)");
}

// A front end that takes the log as the run goes gets every line once, in
// order, in pieces; what is left stays in the run's log. Together they are
// the log of a run that keeps every line.
TEST_F(BackupRunTest, LinesHandedOverAsTheRunGoesMakeTheWholeLog) {
    // The number is chosen to fill more than one piece: 2500 file lines and 33 lines around them
    // make 2533, and two pieces of 1024 would leave 485 for the run's own log.
    for (int i = 0; i < 2500; ++i) writeSource("f" + std::to_string(i) + ".txt", "x");
    const RunLog whole = start().log;
    // Without this the second run would find its targets in place and log other lines than the
    // first, and the two logs could not be compared.
    stdfs::remove_all(m_dir / "dst");

    std::vector<std::string> handed;
    int pieces = 0;
    RunServices services{*m_fileSystem, *m_collator, m_clock, m_random, m_host};
    // The lines are copied into strings of the test's own, because the callback is only lent the
    // piece by reference.
    services.linesWritten = [&](const RunLog& lines) {
        ++pieces;
        handed.insert(handed.end(), lines.begin(), lines.end());
    };
    BackupRun streamed(services);
    const RunResult result = streamed.RahmenPanel_StartBackupClick(m_settings);
    EXPECT_EQ(pieces, 2);
    EXPECT_LT(result.log.size(), 1024U);
    handed.insert(handed.end(), result.log.begin(), result.log.end());
    // Equality with the first run shows that no line is lost, doubled or moved where one piece
    // ends and the next begins. It also rests on the fixed clock, which gives both runs the same
    // stamps.
    EXPECT_EQ(handed, std::vector<std::string>(whole.begin(), whole.end()));
    EXPECT_EQ(result.counters.CopiedCount, 2500);
}

// Four files are set up to end in four different ways: copied, same date, skipped and failed. Each
// case then switches on one kind of line at most, so a line gated by the wrong switch shows up.
TEST_F(BackupRunTest, LogSwitchesGateOnlyTheFileLines) {
    writeSource("copied.txt", "x");
    writeSource("same.txt", "new");
    writeSource("skipped.txt", "x");
    writeTarget("skipped.txt", "old");
    writeTarget("same.txt", "old");
    // The old target is moved two days back so that the date check does not catch it first; it
    // then falls to the rule for existing targets and is skipped.
    stdfs::last_write_time(target("skipped.txt"),
                           stdfs::file_time_type::clock::now() - std::chrono::hours(48));
    // Only the times are made equal, the contents stay different. The file counts as unchanged all
    // the same, which the last line of the test confirms by reading "old".
    stdfs::last_write_time(target("same.txt"), stdfs::last_write_time(source("same.txt")));
    // A FIFO carries a searched extension but is no regular file, which makes a dependable failure
    // that does not hang on permissions.
    ASSERT_EQ(::mkfifo(source("pipe.txt").c_str(), 0600), 0);
    m_settings.CheckBox_CheckFileTimeDate = true;

    const struct {
        bool names, hints, errors;
        std::vector<std::string> expected;
    } cases[] = {
        {true, false, false, {"Kopiert [" + source("copied.txt") + "]"}},
        {false,
         true,
         false,
         {"[DateiDatum] " + source("same.txt") + " ist gleich, nicht kopiert",
          "[Überspringe vorhandene ZielDatei] " + source("skipped.txt")}},
        {false,
         false,
         true,
         {"Error [" + source("pipe.txt") +
          "] ErrorCode [1001](Keine gewöhnliche Datei (FIFO, Socket oder Gerät), nicht kopiert)"}},
        {false, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.names << c.hints << c.errors);
        // The previous round has copied this file; left there, it would no longer count as copied.
        // In the first round there is nothing to remove, which std::filesystem::remove does not
        // treat as an error.
        stdfs::remove(target("copied.txt"));
        m_settings.CheckBox_Log_FileNames = c.names;
        m_settings.CheckBox_Log_Hints = c.hints;
        m_settings.CheckBox_Log_Errors = c.errors;
        const RunResult result = start();
        EXPECT_EQ(fileLines(result.log), c.expected);
        // The switches decide about lines only. The counters come out the same in each round, even
        // with the three switches off: 4 processed, one of each kind.
        EXPECT_EQ(result.counters.ProcessedCount, 4);
        EXPECT_EQ(result.counters.CopiedCount, 1);
        EXPECT_EQ(result.counters.SameDateCount, 1);
        EXPECT_EQ(result.counters.SkippedCount, 1);
        EXPECT_EQ(result.counters.ErrorCount, 1);
    }
    EXPECT_EQ(test::readFile(target("same.txt")), "old");
}

// Item 0 keeps the old target, 1 writes the new file beside it under the name "a - Kopie.txt", 2
// overwrites it. An item of -1, no choice made, behaves like 0, so a missing choice does not cost
// an old copy.
TEST_F(BackupRunTest, ExistingTargetRules) {
    const struct {
        int item;
        const char* target;
        const char* beside;
        std::int32_t copied, skipped;
    } cases[] = {
        {0, "old", nullptr, 0, 1},
        {-1, "old", nullptr, 0, 1},
        {1, "old", "new", 1, 0},
        {2, "new", nullptr, 1, 0},
    };
    writeSource("a.txt", "new");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Each round starts from the same state. Otherwise the "a - Kopie.txt" of item 1 would
        // still lie there for item 2, which expects none.
        writeTarget("a.txt", "old");
        stdfs::remove(target("a - Kopie.txt"));
        m_settings.RadioGroup_FileHandling = c.item;
        const RunResult result = start();
        EXPECT_EQ(test::readFile(target("a.txt")), c.target);
        EXPECT_EQ(stdfs::exists(target("a - Kopie.txt")), c.beside != nullptr);
        if (c.beside) {
            EXPECT_EQ(test::readFile(target("a - Kopie.txt")), c.beside);
        }
        EXPECT_EQ(result.counters.CopiedCount, c.copied);
        EXPECT_EQ(result.counters.SkippedCount, c.skipped);
    }
}

// The date check comes before the rule for existing files: with overwriting chosen, a.txt still
// keeps its old contents. It needs a target to compare with, so b.txt, which has none, is simply
// copied.
TEST_F(BackupRunTest, SameDateWinsOverOverwriteAndMissingTargetIsCopied) {
    writeSource("a.txt", "new");
    writeSource("b.txt", "new");
    writeTarget("a.txt", "old contents");
    // Within the same two-second step counts as the same date.
    const auto time = stdfs::file_time_type::clock::now() - std::chrono::hours(1);
    // Rounded down to a whole two-second step, because 1.5 s added to an arbitrary time could
    // cross into the next one: 1.0 s into a step it would land at 2.5 s. From the step's start it
    // stays inside.
    const auto step = time - (time.time_since_epoch() % std::chrono::seconds(2));
    stdfs::last_write_time(source("a.txt"), step);
    stdfs::last_write_time(target("a.txt"), step + std::chrono::milliseconds(1500));
    m_settings.CheckBox_CheckFileTimeDate = true;
    m_settings.RadioGroup_FileHandling = 2;
    const RunResult result = start();
    EXPECT_EQ(result.counters.SameDateCount, 1);
    EXPECT_EQ(result.counters.CopiedCount, 1);
    EXPECT_EQ(test::readFile(target("a.txt")), "old contents");
    EXPECT_EQ(test::readFile(target("b.txt")), "new");
}

// A reader in the test's own process is enough for the file to count as locked. The stream has to
// stay open until the run has returned, so it must not be narrowed to a smaller scope.
TEST_F(BackupRunTest, FileHeldOpenCountsAsLocked) {
    writeSource("a.txt", "A");
    writeSource("b.txt", "B");
    m_settings.CheckBox_FileIsInUse = true;
    std::ifstream holder(source("a.txt"));
    ASSERT_TRUE(holder.is_open());
    const RunResult result = start();
    EXPECT_EQ(result.counters.LockedCount, 1);
    EXPECT_EQ(result.counters.CopiedCount, 1);
    const std::vector<std::string> lines = fileLines(result.log);
    ASSERT_EQ(lines.size(), 2u);
    const std::string prefix = "[Datei gesperrt] [";
    const std::string suffix = "] " + source("a.txt");
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    // Only the beginning and end of the line are fixed. What stands between the brackets is not
    // spelled out, but this check makes sure it is not empty.
    ASSERT_GT(lines[0].size(), prefix.size() + suffix.size()) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - suffix.size()), suffix);
    EXPECT_FALSE(stdfs::exists(target("a.txt")));
    ASSERT_TRUE(m_host.report);
    const LogLines& report = m_host.report->lines;
    const auto locked = std::find_if(report.begin(), report.end(), [](std::string_view line) {
        return line.find("[Datei gesperrt] [") != std::string_view::npos;
    });
    ASSERT_NE(locked, report.end());
    EXPECT_EQ(report.format(static_cast<std::size_t>(locked - report.begin())).color,
              (Rgb{0, 0, 255}));
}

// A hundred short files, each holding its own name. The index is padded to three digits so that
// the order by name is the order by number; unpadded, f10 would sort before f2 and the file
// numbers in these tests would be off.
class HundredFilesTest : public BackupRunTest {
protected:
    void SetUp() override {
        for (int i = 0; i < 100; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03d.txt", i);
            writeSource(name, name);
        }
        m_settings.CheckBox_Log_FileNames = false;
    }
    // Calls `action` from the events processed after the display of file `index`.
    void atFile(int index, const std::function<void()>& action) {
        const std::string caption =
            "status: Kopieren - Bitte warten.. (" + std::to_string(index) + "/100)";
        // The caption alone is not enough, since the time is shown after it: the action waits
        // until the last call is the time's, when the display of that file is complete. The flag
        // is kept inside the stored lambda and is set before the action, so further events cannot
        // trigger it twice.
        m_host.onProcessEvents = [this, caption, action, done = false](int) mutable {
            if (!done && m_host.calls.back().rfind("time: ", 0) == 0 &&
                m_host.callsStartingWith("status: Kopieren").back() == caption) {
                done = true;
                action();
            }
        };
    }
};

// STOPP is pressed while index 15, the 16th file, is shown. That file is still copied; the mark is
// seen at the head of the next pass, so the log names file 17 while 16 are processed. The mark is
// cleared when the run is over.
TEST_F(HundredFilesTest, StoppSeenAtFileSeventeen) {
    atFile(15, [this] { m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Stopp); });
    const RunResult result = start();
    EXPECT_EQ(result.end, RunEnd::Stopped);
    EXPECT_EQ(result.counters.ProcessedCount, 16);
    EXPECT_EQ(result.counters.CopiedCount, 16);
    EXPECT_TRUE(stdfs::exists(target("f015.txt")));
    EXPECT_FALSE(stdfs::exists(target("f016.txt")));
    const auto stop = std::find(
        result.log.begin(), result.log.end(),
        kT + ": Die Kopieraktion wurde bei Datei Nr. 17 durch einen Benutzer abgebrochen!");
    ASSERT_NE(stop, result.log.end());
    EXPECT_EQ(*(stop + 1), "");
    EXPECT_EQ(*(stop + 3), "Fertig: \t\t\t\t [ 16 ] Dateien verarbeitet.");
    EXPECT_FALSE(m_run.stopRequested());
}

// PAUSE is pressed at index 2 and takes effect before index 3: f002.txt is still copied and
// logged, then come the two lines of the pause. While the run is held it keeps processing events,
// which is the only way the second click can arrive.
TEST_F(HundredFilesTest, PausePressedAndReleasedFromProcessEvents) {
    int pausedRounds = 0;
    atFile(2, [this, &pausedRounds] {
        m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
        // The handler is exchanged so that from here on only rounds with the pause mark set are
        // counted; the third one releases it.
        m_host.onProcessEvents = [this, &pausedRounds](int) {
            if (m_run.pauseRequested() && ++pausedRounds == 3) {
                m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
            }
        };
    });
    m_settings.CheckBox_Log_FileNames = true;
    const RunResult result = start();
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_EQ(result.counters.CopiedCount, 100);
    EXPECT_EQ(pausedRounds, 3);
    const auto begin =
        std::find(result.log.begin(), result.log.end(), kT + ": Kaffepause eingelegt ..");
    ASSERT_NE(begin, result.log.end());
    EXPECT_EQ(*(begin - 1), kShort + "Kopiert [" + source("f002.txt") + "]");
    EXPECT_EQ(*(begin + 1), kT + ": .. Kaffepause beendet :-)");
    EXPECT_EQ(*(begin + 2), "");
    EXPECT_EQ(*(begin + 3), kShort + "Kopiert [" + source("f003.txt") + "]");
    // The first caption is set by the run itself before any click; the other two belong to the two
    // clicks.
    EXPECT_EQ(m_host.callsStartingWith("pauseCaption: "),
              (std::vector<std::string>{"pauseCaption: PAUSE", "pauseCaption: Fortsetzen",
                                        "pauseCaption: PAUSE"}));
}

// The mark is looked at between files, not at the click. Two clicks in one round cancel each other
// before the run looks, so neither line of a pause is written.
TEST_F(HundredFilesTest, PauseCancelledWithinOneRoundLeavesNoLine) {
    atFile(2, [this] {
        m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
        m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
    });
    const RunResult result = start();
    EXPECT_EQ(std::count_if(result.log.begin(), result.log.end(),
                            [](std::string_view l) {
                                return l.find("Kaffepause") != std::string_view::npos;
                            }),
              0);
}

// Both clicks come while no run is going on. Starting has to clear their marks, or the run would
// stop at its first file or wait in a pause.
TEST_F(HundredFilesTest, MarksLeftFromBeforeDoNotStopTheNextRun) {
    m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Stopp);
    m_run.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
    const RunResult result = start();
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_EQ(result.counters.CopiedCount, 100);
    EXPECT_FALSE(m_host.paused);
}

// Without live display a file is shown when its index is divisible by the random value: with 10,
// the indexes 0, 10 to 90, ten captions for 100 files. With the progress switched off, these short
// files bring no captions and no round of events.
TEST_F(HundredFilesTest, SporadicRefreshUsesTheDivisor) {
    m_settings.CheckBox_ShowProgress_Live = false;
    m_random.value = 10;
    start();
    const auto captions = m_host.callsStartingWith("status: Kopieren");
    EXPECT_EQ(captions.size(), 10u);
    EXPECT_EQ(captions[1], "status: Kopieren - Bitte warten.. (10/100)");
    m_settings.CheckBox_ShowProgress = false;
    // The host adds up over runs, so its records are emptied before the second one is judged.
    m_host.calls.clear();
    m_host.processEventsCount = 0;
    start();
    EXPECT_TRUE(m_host.callsStartingWith("status: Kopieren").empty());
    EXPECT_EQ(m_host.processEventsCount, 0);
    EXPECT_EQ(m_host.callsStartingWith("progressPanel: "),
              std::vector<std::string>{"progressPanel: hidden"});
}

// Ten files of which the fifth, f4.txt, cannot be copied, with the user asked at once about a
// failure. Four files before it and five after it show whether the run went on.
class FailedCopyTest : public BackupRunTest {
protected:
    void SetUp() override {
        for (int i = 0; i < 10; ++i) writeSource("f" + std::to_string(i) + ".txt", "x");
        // mkfifo does not replace an existing name, so the regular file has to go first.
        stdfs::remove(source("f4.txt"));
        ASSERT_EQ(::mkfifo(source("f4.txt").c_str(), 0600), 0);
        m_settings.CheckBox_ShowErrors_Instantly = true;
    }
};

// The failed file counts as processed, the ones after it do not: 4 copied and 1 error make 5. The
// log gives it the code of a cancelled operation, and the summary is still written to its last
// line.
TEST_F(FailedCopyTest, CancelEndsTheLoopAfterTheFailedFile) {
    m_host.onFailedCopy = [](const std::string&) { return FailedCopyChoice::Cancel; };
    const RunResult result = start();
    EXPECT_EQ(result.end, RunEnd::Cancelled);
    EXPECT_EQ(m_host.messages, std::vector<std::string>{"Die Kopieraktion wurde abgebrochen."});
    EXPECT_EQ(result.counters.ErrorCount, 1);
    EXPECT_EQ(result.counters.CopiedCount, 4);
    EXPECT_EQ(result.counters.ProcessedCount, 5);
    EXPECT_FALSE(stdfs::exists(target("f5.txt")));
    const std::vector<std::string> lines = fileLines(result.log);
    EXPECT_EQ(lines.back(), "Error [" + source("f4.txt") + "] ErrorCode [" +
                                std::to_string(ECANCELED) + "](" + fs::SystemErrorText(ECANCELED) +
                                ")");
    EXPECT_EQ(result.log.back(), aboutLines()[3]);
}

// A retry that fails asks again, but the file is counted as one error however often it was tried.
// Skipping is no abort, so no message appears.
TEST_F(FailedCopyTest, RetryAsksAgainAndSkipGoesOn) {
    int asked = 0;
    m_host.onFailedCopy = [&asked](const std::string&) {
        return ++asked == 1 ? FailedCopyChoice::Retry : FailedCopyChoice::Skip;
    };
    const RunResult result = start();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_EQ(result.counters.ErrorCount, 1);
    EXPECT_EQ(result.counters.CopiedCount, 9);
    EXPECT_TRUE(m_host.messages.empty());
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A run over a.txt, the long file b.bin of ten pieces of 1 MiB and c.txt;
// each read moves the monotonic clock by `m_readStep`.
class LongFileTest : public BackupRunTest {
protected:
    void SetUp() override {
        writeSource("a.txt", "A");
        // The pattern repeats after 23 bytes, which does not divide 1 MiB, so neighbouring pieces
        // differ and a lost, doubled or swapped piece shows when the contents are compared.
        for (std::size_t i = 0; i < 10 * kMiB; ++i) m_long += static_cast<char>('a' + i % 23);
        writeSource("b.bin", m_long);
        writeSource("c.txt", "C");
        m_settings.CheckListBox_FileExt = {{"*.* (alle)", true}};
        m_pieces.faults.maxReadSize = kMiB;
        // The file system numbers its opens over its whole life; taking off those of earlier runs
        // gives 1 for a.txt, 2 for b.bin and 3 for c.txt in each run.
        m_pieces.faults.afterOpen = [this](int number) { m_opened = number - m_opensBefore; };
        // Reading is the only thing that makes time pass here, so times and speeds follow from the
        // number of reads alone.
        m_pieces.faults.afterRead = [this](int) { m_clock.monotonic += m_readStep; };
        m_random.value = 17;  // the search shows nothing and lets no one act
    }

    // Calls `action` from each round of events while b.bin is copied (until c.txt is opened).
    void whileLongFile(const std::function<void()>& action) {
        m_host.onProcessEvents = [this, action](int) {
            if (m_opened == 2) action();
        };
    }

    RunResult startInPieces() {
        m_opensBefore = m_pieces.opens();
        // Set back by hand, because the hook updates it only at the next open; until then a value
        // left from the run before would be seen by the events.
        m_opened = 0;
        return m_pieceRun.RahmenPanel_StartBackupClick(m_settings);
    }

    // The files in the target folder, hidden ones too.
    std::vector<std::string> targetNames() const { return test::namesIn(target("")); }

    std::string m_long;
    std::int64_t m_readStep = 20'000'000;  // 20 ms
    int m_opensBefore = 0;
    int m_opened = 0;  // the files opened in this run
    test::FaultyFileSystem m_pieces{*m_fileSystem};
    // Declared after m_pieces on purpose: members are built in the order of declaration, and the
    // run is handed a reference to that file system.
    BackupRun m_pieceRun{RunServices{m_pieces, *m_collator, m_clock, m_random, m_host}};
};

// Every 50 ms at most, the middle of a long file lets the user act, whether
// the progress is shown or not, and shows its bytes when it is.
TEST_F(LongFileTest, TheMiddleOfALongFileIsLookedAtEveryFiftyMilliseconds) {
    for (const bool show : {true, false}) {
        SCOPED_TRACE(show ? "progress shown" : "progress not shown");
        stdfs::remove_all(m_dir / "dst");
        m_host.calls.clear();
        m_settings.CheckBox_ShowProgress = show;
        std::vector<int> eventsAfterRead;
        m_host.onProcessEvents = [&](int) { eventsAfterRead.push_back(m_pieces.reads()); };
        const int readsBefore = m_pieces.reads();
        ASSERT_EQ(startInPieces().counters.CopiedCount, 3);
        EXPECT_EQ(test::readFile(target("b.bin")), m_long);

        // a.txt takes reads 1 and 2, b.bin's pieces are reads 3 to 12: 20 ms apart,
        // so the 1st, 4th and 7th are looked at; the last piece never.
        for (int& read : eventsAfterRead) read -= readsBefore;
        // The first piece, read 3, is looked at straight away. Reads 4 and 5 come 20 and 40 ms
        // later, too early; read 6 comes at 60 ms. The same step leads to 9, and 12 would be next
        // but is the last piece.
        const std::vector<int> looks = {3, 6, 9};
        // With the progress shown, the head of each file adds a round: after 0 reads for a.txt,
        // after 2 for b.bin and after 13 for c.txt. Read 13 is the one that finds the end of
        // b.bin, as read 2 does for a.txt.
        const std::vector<int> looksAndFileHeads = {0, 2, 3, 6, 9, 13};
        EXPECT_EQ(eventsAfterRead, show ? looksAndFileHeads : looks);
        // The speed is that of the run, not of the file: the two reads of a.txt have already taken
        // 40 ms, so the first MiB is there after 60 ms, 1 / 0.06 = 16.7. Then come 4 / 0.12 = 33.3
        // and 7 / 0.18 = 38.9.
        const std::vector<std::string> bytes = {"bytes: 1 von 10 MiB · 16,7 MiB/s",
                                                "bytes: 4 von 10 MiB · 33,3 MiB/s",
                                                "bytes: 7 von 10 MiB · 38,9 MiB/s"};
        EXPECT_EQ(m_host.callsStartingWith("bytes: "), show ? bytes : std::vector<std::string>{});
    }
}

// A single long file at one MiB a second: the times grow with its bytes, and
// the whole is projected from its share.
TEST_F(LongFileTest, TheTimesOfALongFileFollowItsBytes) {
    stdfs::remove(source("a.txt"));
    stdfs::remove(source("c.txt"));
    m_readStep = 1'000'000'000;
    startInPieces();
    // At the head of the file no time has passed and nothing can be projected, so both times are
    // zero. After k seconds k tenths are copied, and k / (k / 10) gives 10 s each time. There is
    // no tenth entry, as the last piece is not looked at.
    std::vector<std::string> times = {"time: Restzeit: 00:00:00 / 00:00:00"};
    std::vector<std::string> bytes;
    for (int k = 1; k <= 9; ++k) {
        times.push_back("time: Restzeit: 00:00:0" + std::to_string(k) + " / 00:00:10");
        bytes.push_back("bytes: " + std::to_string(k) + " von 10 MiB · 1,0 MiB/s");
    }
    EXPECT_EQ(m_host.callsStartingWith("time: Restzeit"), times);
    EXPECT_EQ(m_host.callsStartingWith("bytes: "), bytes);
}

// Long files of 10 and 30 MiB at one MiB a second: while the first is
// copied, the whole is projected from the bytes of both (40 s), not from the
// files' count (20 s); a pause of a minute in it adds its minute and leaves
// the speed alone.
TEST_F(LongFileTest, TheWholeRunIsProjectedFromTheBytesStillToCome) {
    stdfs::remove(source("a.txt"));
    writeSource("c.txt", m_long + m_long + m_long);
    m_readStep = 1'000'000'000;
    int pausedRounds = 0;
    m_host.onProcessEvents = [this, &pausedRounds](int) {
        // Nothing happens until five MiB have been shown. From then on the rounds are counted: the
        // first presses PAUSE, the third releases it, and after the fourth the handler does
        // nothing more.
        if (pausedRounds > 3 || m_host.callsStartingWith("bytes: 5 von").empty()) return;
        if (++pausedRounds == 1) {
            m_pieceRun.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
        } else if (pausedRounds == 3) {
            // No reads happen while the run is held, so the minute of the pause has to be put on
            // the clock by hand, before the click that ends it.
            m_clock.monotonic += 60'000'000'000;
            m_pieceRun.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
        }
    };
    const RunResult result = startInPieces();
    EXPECT_EQ(result.counters.CopiedCount, 2);
    // Each PAUSE click shows the times once more: the times as they changed.
    std::vector<std::string> times = m_host.callsStartingWith("time: Restzeit");
    times.erase(std::unique(times.begin(), times.end()), times.end());
    ASSERT_GE(times.size(), 10u);
    std::vector<std::string> expected;
    for (int k = 1; k <= 5; ++k) {
        expected.push_back("time: Restzeit: 00:00:0" + std::to_string(k) + " / 00:00:40");
    }
    // After the pause 60 s are on both sides: with 6 MiB copied, 66 s have passed and the whole is
    // 40 + 60 = 100 s, shown as 00:01:40.
    for (int k = 6; k <= 9; ++k) {
        expected.push_back("time: Restzeit: 00:01:0" + std::to_string(k) + " / 00:01:40");
    }
    // The first entry, the zero times at the head of b.bin, is left out; the nine after it belong
    // to b.bin, and those of c.txt are not compared.
    EXPECT_EQ(std::vector<std::string>(times.begin() + 1, times.begin() + 10), expected);
    std::vector<std::string> bytes = m_host.callsStartingWith("bytes: ");
    bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
    ASSERT_GE(bytes.size(), 9u);
    for (std::size_t n = 0; n < 9; ++n) {
        EXPECT_EQ(bytes[n], "bytes: " + std::to_string(n + 1) + " von 10 MiB · 1,0 MiB/s");
    }
}

// STOPP in the middle of a long file stops the run at that file, as at the
// head of a pass: nobody is asked, nothing of the file is counted or left
// behind, and an older copy of it stays as it was.
TEST_F(LongFileTest, StoppDuringALongFileStopsTheRunAtIt) {
    // Asking is switched on so that a stop wrongly handled as a failed copy would show up as a
    // question to the host.
    m_settings.CheckBox_ShowErrors_Instantly = true;
    for (const int rule : {2, 0}) {
        SCOPED_TRACE(rule == 2 ? "overwrite, an older copy there" : "skip, no copy there");
        stdfs::remove_all(m_dir / "dst");
        if (rule == 2) writeTarget("b.bin", "old copy");
        m_settings.RadioGroup_FileHandling = rule;
        m_host.calls.clear();
        whileLongFile([this] { m_pieceRun.Panel_PauseStoppBackupClick(PauseStopPanel::Stopp); });
        const RunResult result = startInPieces();

        EXPECT_EQ(result.end, RunEnd::Stopped);
        EXPECT_EQ(result.counters.ProcessedCount, 1);
        EXPECT_EQ(result.counters.CopiedCount, 1);
        EXPECT_EQ(result.counters.ErrorCount, 0);
        EXPECT_EQ(fileLines(result.log),
                  std::vector<std::string>{"Kopiert [" + source("a.txt") + "]"});
        const auto stop = std::find(
            result.log.begin(), result.log.end(),
            kT + ": Die Kopieraktion wurde bei Datei Nr. 2 durch einen Benutzer abgebrochen!");
        ASSERT_NE(stop, result.log.end());
        EXPECT_EQ(*(stop + 1), "");
        EXPECT_EQ(*(stop + 3), "Fertig: \t\t\t\t [ 1 ] Dateien verarbeitet.");
        EXPECT_TRUE(m_host.callsStartingWith("askAfterFailedCopy").empty());
        EXPECT_TRUE(m_host.messages.empty());
        EXPECT_TRUE(m_host.report);
        EXPECT_FALSE(m_pieceRun.stopRequested());
        EXPECT_EQ(m_opened, 2) << "c.txt is never opened";
        if (rule == 2) {
            EXPECT_EQ(test::readFile(target("b.bin")), "old copy");
            // The names include hidden files, so a partly written file left behind under another
            // name would be found here as well.
            EXPECT_EQ(targetNames(), (std::vector<std::string>{"a.txt", "b.bin"}));
        } else {
            EXPECT_EQ(targetNames(), std::vector<std::string>{"a.txt"});
        }
    }
}

// PAUSE in the middle of a long file holds the copy there, with the lines of
// a pause; the file then arrives whole.
TEST_F(LongFileTest, PauseDuringALongFileHoldsItThere) {
    int pausedRounds = 0;
    whileLongFile([this, &pausedRounds] {
        // The first round presses PAUSE, the third round of the pause presses it again.
        const bool paused = m_pieceRun.pauseRequested();
        // The counter stays at 3 after the release, so neither condition holds again and the rest
        // of b.bin is copied without a second pause.
        if ((!paused && pausedRounds == 0) || (paused && ++pausedRounds == 3)) {
            m_pieceRun.Panel_PauseStoppBackupClick(PauseStopPanel::Pause);
        }
    });
    const RunResult result = startInPieces();
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_EQ(result.counters.CopiedCount, 3);
    EXPECT_EQ(pausedRounds, 3);
    EXPECT_EQ(test::readFile(target("b.bin")), m_long);
    const auto copiedA = std::find(result.log.begin(), result.log.end(),
                                   kShort + "Kopiert [" + source("a.txt") + "]");
    ASSERT_GE(std::distance(copiedA, result.log.end()), 6);
    // Held inside b.bin: the pause lies between the line of a.txt and that of b.bin.
    EXPECT_EQ(std::vector<std::string>(copiedA + 1, copiedA + 6),
              (std::vector<std::string>{kT + ": Kaffepause eingelegt ..",
                                        kT + ": .. Kaffepause beendet :-)", "",
                                        kShort + "Kopiert [" + source("b.bin") + "]",
                                        kShort + "Kopiert [" + source("c.txt") + "]"}));
}

// With no extension ticked nothing is found, yet the run counts as completed: it writes its
// summary and hands over a report like any other.
TEST_F(BackupRunTest, RunThatFindsNoFile) {
    writeSource("a.txt", "A");
    m_settings.CheckListBox_FileExt = {{"*.txt (Text)", false}};
    const RunResult result = start();
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_NE(std::find(result.log.begin(), result.log.end(), "Anzahl gefundener Dateien: 0"),
              result.log.end());
    EXPECT_NE(std::find(result.log.begin(), result.log.end(),
                        "Gesamt [nicht kopierte Dateien]: \t [ 0 ]"),
              result.log.end());
    EXPECT_EQ(m_host.callsStartingWith("progressRange: "),
              std::vector<std::string>{"progressRange: 0"});
    EXPECT_TRUE(m_host.report);
}

// A regular file stands where the target's parent folder should be, so the folder cannot be made.
// The run then ends with a message, an empty log and no report, but the host is still told the
// end. The debug trace already has its first two lines, as it begins before the folder is made.
TEST_F(BackupRunTest, TargetFolderThatCannotBeMadeEndsTheRunEarly) {
    writeSource("a.txt", "A");
    m_dir.writeFile("blocker", "a file where a folder should be");
    m_settings.Panel_Path = m_dir / "blocker/dst";
    m_settings.CheckBox_Debug = true;
    const RunResult result = start();
    EXPECT_EQ(result.end, RunEnd::NotStarted);
    EXPECT_TRUE(result.log.empty());
    ASSERT_EQ(m_host.messages.size(), 1u);
    EXPECT_EQ(m_host.messages[0].rfind("Fehler! -> Erstelle Zielverzeichnis: ErrorCode:  [", 0),
              0u);
    EXPECT_FALSE(m_host.report);
    EXPECT_EQ(m_host.end, RunEnd::NotStarted);
    EXPECT_FALSE(m_run.isRunning());
    EXPECT_EQ(m_host.debugLines,
              (std::vector<std::string>{"DEBUG Start", "Log Start [" + kT + "]"}));
}

TEST_F(BackupRunTest, FilesWhoseBaseFolderCannotBeMadeArePassedOver) {
    writeSource("a.txt", "A");
    writeSource("b.txt", "B");
    writeSource("c.txt", "C");
    m_settings.Panel_Path = m_dir / "t/dst";
    // While the first file is shown, the target's parent turns into a file:
    // that file's copy fails, the base folder of the others cannot be made.
    m_host.onProcessEvents = [this](int) {
        // The condition holds from the first caption to the second. The second never comes, since
        // the files passed over are not shown.
        if (m_host.callsStartingWith("status: Kopieren").size() == 1) {
            stdfs::remove_all(m_dir / "t");
            m_dir.writeFile("t", "");
        }
    };
    const RunResult result = start();
    EXPECT_EQ(result.end, RunEnd::Completed);
    // Files passed over are kept apart from the counters: 1 processed with an error and 2 passed
    // over make the 3 found. Each of the two brings its own message, but no line in the log.
    EXPECT_EQ(result.passedOverCount, 2);
    EXPECT_EQ(result.counters.ProcessedCount, 1);
    EXPECT_EQ(result.counters.ErrorCount, 1);
    ASSERT_EQ(m_host.messages.size(), 2u);
    EXPECT_EQ(m_host.messages[0].rfind("Verzeichnis-Fehler: Ungültige Zeichen ? ErrorCode:  ", 0),
              0u);
    const std::vector<std::string> lines = fileLines(result.log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error [" + source("a.txt") + "] ErrorCode [", 0), 0u);
    EXPECT_EQ(m_host.callsStartingWith("status: Kopieren").size(), 1u);
}

// The exception comes while the second file is shown, so the summary still reports the one file
// copied before it. The host gets the error text and the end, but no report, and the same object
// can be started again afterwards.
TEST_F(BackupRunTest, UnexpectedErrorInTheLoopStillWritesTheSummaryAndEndsTheRun) {
    writeSource("a.txt", "A");
    writeSource("b.txt", "B");
    m_host.onProcessEvents = [this](int) {
        if (m_host.callsStartingWith("status: Kopieren").size() == 2)
            throw std::runtime_error("kaputt");
    };
    const RunResult failed = start();
    EXPECT_EQ(failed.end, RunEnd::Failed);
    EXPECT_EQ(failed.log.back(), aboutLines()[3]);
    EXPECT_NE(std::find(failed.log.begin(), failed.log.end(), "Kopiert [erfolgreich] \t\t\t [ 1 ]"),
              failed.log.end());
    EXPECT_EQ(m_host.unexpectedErrors,
              std::vector<std::string>{"Unerwarteter Fehler bei der Sicherung: kaputt"});
    EXPECT_FALSE(m_host.report);
    EXPECT_EQ(m_host.end, RunEnd::Failed);
    EXPECT_FALSE(m_run.isRunning());

    m_host.onProcessEvents = nullptr;
    EXPECT_EQ(start().end, RunEnd::Completed);
}

// The events of the search throw, before there is anything to sum up: the log has no summary
// block, but the end is still reported and the run is released.
TEST_F(BackupRunTest, UnexpectedErrorBeforeTheLoopEndsTheRunWithoutSummary) {
    writeSource("sub/a.txt", "A");
    searchSubfolders();
    m_host.onProcessEvents = [](int) { throw std::runtime_error("im Suchen"); };
    const RunResult result = start();
    EXPECT_EQ(result.end, RunEnd::Failed);
    EXPECT_EQ(std::find(result.log.begin(), result.log.end(), "Davon .."), result.log.end());
    EXPECT_EQ(m_host.end, RunEnd::Failed);
    EXPECT_FALSE(m_run.isRunning());
}

TEST_F(BackupRunTest, StartDuringARunOnlyResetsCaptionAndTrace) {
    writeSource("a.txt", "A");
    writeSource("b.txt", "B");
    m_settings.CheckBox_Debug = true;
    std::optional<RunResult> inner;
    m_host.onProcessEvents = [this, &inner](int) {
        // The result is set only once the nested start has returned, so this relies on a refused
        // start processing no events; otherwise the handler would call itself again.
        if (!inner) inner = start();
    };
    const RunResult outer = start();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->end, RunEnd::AlreadyRunning);
    EXPECT_EQ(outer.end, RunEnd::Completed);
    EXPECT_EQ(outer.counters.CopiedCount, 2);
    EXPECT_EQ(m_host.callsStartingWith("time: Die benötigte Zeit wird ermittelt ..").size(), 2u);
    // The trace was restarted by the inner click; the run then goes on adding to it.
    EXPECT_EQ(m_host.debugLines,
              (std::vector<std::string>{"DEBUG Start", "Log Start [" + kT + "]"}));
}

TEST_F(BackupRunTest, DebugTraceListsFoundAndExcludedFiles) {
    writeSource("a.txt", "A");
    writeSource("alt/b.txt", "B");
    m_settings.CheckListBox_SourceDirs_Single.clear();
    m_settings.CheckListBox_SourceDirs_Multi = {{m_dir / "src", true}};
    m_settings.CheckListBox_SourceDirs_Exclude = {{m_dir / "src/alt/", true}};
    m_settings.CheckBox_Debug = true;
    const RunResult result = start();
    EXPECT_EQ(m_host.debugLines,
              (std::vector<std::string>{
                  "DEBUG Start", "Log Start [" + kT + "]", "Fertig: Dateisuche [" + kT + "]", "",
                  source("a.txt"), source("alt/b.txt"), "Fertig: Ausschlussliste [" + kT + "]",
                  "Anzahl ausgeschlossener Dateien: 1", "", source("alt/b.txt")}));
    EXPECT_EQ(result.counters.ProcessedCount, 1);
    // The folder was entered without its final slash. The run adds it in the caller's settings,
    // which therefore change through a start.
    EXPECT_EQ(m_settings.CheckListBox_SourceDirs_Multi[0].Text, m_dir / "src/");
}

}  // namespace
}  // namespace halvaro::run
