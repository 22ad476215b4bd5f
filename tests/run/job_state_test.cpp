// The job's state: its file, the lines the user reads, and what a real run
// leaves in the user's state folder.
#include "run/job_state.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "fs/collation.h"
#include "fs/file_system.h"
#include "run/backup_run.h"
#include "support/fake_clock.h"
#include "support/recording_run_host.h"
#include "support/temp_dir.h"

namespace halvaro::run {
namespace {

JobState sampleState() {
    JobState state;
    state.drive = {"1b2c-3d4e", "nas:/home/a b\nc\\d", "fuse.sshfs"};
    state.drivePath = "/home/anna/nas/Sicherung/";
    LastRun run;
    run.start = {2027, 1, 4, 7, 0, 1, 2};
    run.end = {2027, 1, 4, 7, 12, 30, 999};
    run.ending = RunEnd::Completed;
    run.exitCode = 1;
    run.counters = {62, 40, 10, 9, 1, 2};
    run.failures = 3;
    state.lastRun = run;
    state.lastGoodEnd = LocalDateTime{2026, 12, 28, 23, 59, 59, 0};
    return state;
}

TEST(JobStateFile, KeepsEveryFieldAndEveryByteOfTheDrive) {
    const JobState state = sampleState();
    EXPECT_EQ(parseJobState(jobStateText(state)), state);
    // A line break in a mount's source never splits a line of the file.
    const std::string text = jobStateText(state);
    EXPECT_NE(text.find("drive.source=nas:/home/a b\\nc\\\\d\n"), std::string::npos) << text;
    // Every way a run ends comes back as it was.
    for (const RunEnd ending :
         {RunEnd::NotStarted, RunEnd::Stopped, RunEnd::Cancelled, RunEnd::Failed}) {
        JobState other = state;
        other.lastRun->ending = ending;
        EXPECT_EQ(parseJobState(jobStateText(other)), other);
    }
    EXPECT_EQ(parseJobState(jobStateText(JobState{})), JobState{});
}

TEST(JobStateFile, DamagedTextLeavesWhatItCannotReadAtItsDefault) {
    const std::string good = jobStateText(sampleState());
    struct Case {
        const char* name;
        std::string text;
        bool runKept;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"no lines of ours", "\x01\xff==\n[Halvaro]\n=\n", false},
        {"month 13",
         "last.start=2027-13-04 07:00:01.002\nlast.end=2027-01-04 07:12:30.999\n"
         "last.ending=completed\n",
         false},
        {"unknown ending",
         "last.start=2027-01-04 07:00:01.002\nlast.end=2027-01-04 07:12:30.999\n"
         "last.ending=exploded\n",
         false},
        {"carriage returns",
         [&] {
             std::string crlf;
             for (const char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }(),
         true},
        {"cut off", good.substr(0, good.find("last.exit")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JobState state = parseJobState(c.text);
        EXPECT_EQ(state.lastRun.has_value(), c.runKept);
    }
    // A number that is no number keeps its default; the rest of the run stays.
    std::string badNumber = good;
    badNumber.replace(badNumber.find("last.errors=2"), 13, "last.errors=2x");
    const JobState state = parseJobState(badNumber);
    ASSERT_TRUE(state.lastRun);
    EXPECT_EQ(state.lastRun->counters.ErrorCount, 0);
    EXPECT_EQ(state.lastRun->counters.CopiedCount, 40);
}

TEST(JobStateLines, TheLastRunInOneLine) {
    struct Case {
        RunEnd ending;
        std::int32_t failures;
        const char* line;
    };
    const Case cases[] = {
        {RunEnd::Completed, 0, "Letzte Sicherung: 04.01.2027 07:00, ohne Fehler"},
        {RunEnd::Completed, 3, "Letzte Sicherung: 04.01.2027 07:00, 3 Fehler"},
        {RunEnd::Stopped, 0, "Letzte Sicherung: 04.01.2027 07:00, angehalten"},
        {RunEnd::Cancelled, 1, "Letzte Sicherung: 04.01.2027 07:00, abgebrochen"},
        {RunEnd::NotStarted, 0, "Letzte Sicherung: 04.01.2027 07:00, nicht gestartet"},
        {RunEnd::Failed, 0, "Letzte Sicherung: 04.01.2027 07:00, unerwarteter Fehler"},
    };
    JobState state = sampleState();
    for (const Case& c : cases) {
        state.lastRun->ending = c.ending;
        state.lastRun->failures = c.failures;
        EXPECT_EQ(lastRunLine(state), c.line);
    }
    EXPECT_EQ(lastRunLine(JobState{}), "Noch keine Sicherung");
}

TEST(JobStateLines, AWarningOnlyWhenTheLastGoodRunIsOlderThanTheLimit) {
    JobState state = sampleState();  // last good run: 28.12.2026 23:59:59
    struct Case {
        LocalDateTime now;
        int limit;
        const char* warning;
    };
    const Case cases[] = {
        {{2027, 1, 4, 23, 59, 58, 0}, 7, ""},  // six days and a bit
        {{2027, 1, 4, 23, 59, 59, 0}, 7, ""},  // seven days: not older
        {{2027, 1, 5, 23, 59, 59, 0},
         7,
         "Achtung: letzte fehlerfreie Sicherung vor 8 Tagen (28.12.2026 23:59)!"},
        {{2027, 3, 1, 0, 0, 0, 0}, 62, ""},
        {{2027, 3, 1, 0, 0, 0, 0}, 0, ""},   // 0: no warning at all
        {{2026, 12, 1, 0, 0, 0, 0}, 7, ""},  // a clock set back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(staleBackupWarning(state, c.now, c.limit), c.warning);
    }
    state.lastGoodEnd.reset();
    EXPECT_EQ(staleBackupWarning(state, {2027, 1, 4, 8, 0, 0, 0}, 7),
              "Achtung: noch keine fehlerfreie Sicherung!");
    // A job that never ran has nothing to warn of yet: the line says so.
    EXPECT_EQ(staleBackupWarning(JobState{}, {2027, 1, 4, 8, 0, 0, 0}, 7), "");
}

// Real runs of a job with a name: each leaves its state in $XDG_STATE_HOME/halvaro/.
TEST(JobStateOfRuns, EachRunLeavesItsEndAndAFailedOneKeepsTheLastGoodRun) {
    test::TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    dir.writeFile("src/a.txt", "a");
    dir.writeFile("src/b.txt", "b");
    auto fileSystem = fs::makePlatformFileSystem();
    auto collator = fs::makePlatformCollator();
    test::FakeClock clock;
    test::FakeRandom random;
    test::RecordingRunHost host;
    BackupRun run(RunServices{*fileSystem, *collator, clock, random, host, "job-test"});
    settings::TBackupSettings settings;
    settings.Panel_Path = dir / "dst";
    settings.CheckListBox_FileExt = {{"*.* (alle)", true}};
    settings.CheckListBox_SourceDirs_Multi = {{dir / "src/", true}};

    clock.local = {2027, 1, 4, 7, 0, 0, 0};
    ASSERT_EQ(run.RahmenPanel_StartBackupClick(settings).end, RunEnd::Completed);
    ASSERT_TRUE(std::filesystem::exists(dir / "state/halvaro/job-test.state"));
    JobState state = loadJobState(*fileSystem, "job-test");
    ASSERT_TRUE(state.lastRun);
    EXPECT_EQ(state.lastRun->exitCode, 0);
    EXPECT_EQ(state.lastRun->counters.CopiedCount, 2);
    EXPECT_EQ(state.lastGoodEnd, (LocalDateTime{2027, 1, 4, 7, 0, 0, 0}));
    EXPECT_EQ(state.drive, fileSystem->driveIdentity(dir / "dst"));
    EXPECT_TRUE(state.drive.known());
    EXPECT_EQ(
        std::filesystem::status(dir / "state/halvaro").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);

    // A source folder gone: the run ends with 1, the good run stays the last good one.
    clock.local = {2027, 1, 5, 7, 0, 0, 0};
    settings.CheckListBox_SourceDirs_Multi.push_back({dir / "fehlt/", true});
    run.RahmenPanel_StartBackupClick(settings);
    state = loadJobState(*fileSystem, "job-test");
    ASSERT_TRUE(state.lastRun);
    EXPECT_EQ(state.lastRun->exitCode, 1);
    EXPECT_EQ(state.lastRun->failures, 1);
    EXPECT_EQ(state.lastRun->start, (LocalDateTime{2027, 1, 5, 7, 0, 0, 0}));
    EXPECT_EQ(state.lastGoodEnd, (LocalDateTime{2027, 1, 4, 7, 0, 0, 0}));
    EXPECT_EQ(lastRunLine(state), "Letzte Sicherung: 05.01.2027 07:00, 1 Fehler");

    // A run that cannot start is noted too, and the target's drive stays as it was.
    settings.Panel_Path.clear();
    EXPECT_EQ(run.RahmenPanel_StartBackupClick(settings).end, RunEnd::NotStarted);
    const JobState notStarted = loadJobState(*fileSystem, "job-test");
    EXPECT_EQ(notStarted.lastRun->exitCode, 2);
    EXPECT_EQ(notStarted.drive, state.drive);
    ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace halvaro::run
