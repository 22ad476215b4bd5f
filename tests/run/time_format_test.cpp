/*
 * Pins down the arithmetic and the German texts behind a run's time and progress display, from
 * date patterns and elapsed time to refresh decisions, captions and projections. The stopwatch
 * tests move a fake monotonic clock by hand, so the spans are exact and nothing waits. The refresh
 * tests feed in fixed or scripted random draws and check the ranges asked for as well as the
 * answer. The caption tests fill RunProgress values directly and compare whole strings, so a
 * changed space or decimal comma fails them.
 */
#include <gtest/gtest.h>
#include <optional>

#include "run/date_time_format.h"
#include "run/progress_display.h"
#include "run/run_progress.h"
#include "run/stopwatch.h"
#include "support/fake_clock.h"
#include "support/recording_run_host.h"

namespace halvaro::run {
namespace {

TEST(FormatDateTime, PatternsOfTheProgram) {
    // The one-digit fields and the 42 milliseconds show the padding: 9 must come out as 09, and 42
    // as 042.
    const LocalDateTime t{2017, 7, 20, 9, 5, 3, 42};
    const struct {
        std::string_view pattern;
        const char* expected;
    } cases[] = {
        {kLongStamp, "09:05:03(042) Uhr"},
        {kShortStamp, "[09:05:03(042)]"},
        {kPauseStamp, "09:05:03(042) Uhr: "},
        {kDurationPattern, "09 Stunden : 05 Minuten : 03 Sekunden"},
        {kSaveTimePattern, "2017.07.20_09:05:03(042) Uhr"},
        {kFileNamePattern, "20170720_090503(042)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatDateTime(c.pattern, t), c.expected);
    }
}

TEST(TimeOfDayOfSpan, DropsWholeDaysAndCrossesMonthEnds) {
    const LocalDateTime start{2017, 7, 31, 23, 0, 0, 0};
    // The span is 25 h 5 min 23.999 s. One whole day drops out, leaving 01:05:23, and the 999 ms
    // are cut off, not rounded up to 24 seconds.
    EXPECT_EQ(formatDateTime(kDurationPattern, timeOfDayOfSpan(start, {2017, 8, 2, 0, 5, 23, 999})),
              "01 Stunden : 05 Minuten : 23 Sekunden");
    EXPECT_EQ(formatDateTime(kDurationPattern, timeOfDayOfSpan(start, start)),
              "00 Stunden : 00 Minuten : 00 Sekunden");
    // Across a leap day: 2016-02-28 12:00 to 2016-03-01 12:00 is two whole days.
    EXPECT_EQ(timeOfDayOfSpan({2016, 2, 28, 12, 0, 0, 0}, {2016, 3, 1, 12, 0, 0, 0}).hour, 0);
}

class StopwatchTest : public ::testing::Test {
protected:
    // Starts the watch and lets `nanoseconds` pass before the next reading.
    Stopwatch startedFor(std::int64_t nanoseconds) {
        // The watch goes on reading the fixture's clock after it is returned, so a test can move
        // m_clock further and see the watch follow.
        Stopwatch watch(m_clock);
        watch.ZeitMessung(true);
        // The clock is moved on, not set, so several watches can share it: each measures from the
        // reading at its own start. The start must therefore come before this line.
        m_clock.monotonic += nanoseconds;
        return watch;
    }
    test::FakeClock m_clock;
};

TEST_F(StopwatchTest, SplitsElapsedTime) {
    // Hours do not wrap at a day: 90061.25 s are 25 h (90000 s), 1 min, 1 s and 250 ms.
    const struct {
        std::int64_t nanoseconds;
        TZeitMessung expected;
    } cases[] = {
        {60'000'000'000, {0, 1, 0, 0}},
        {3600'000'000'000, {1, 0, 0, 0}},
        {59'999'000'000, {0, 0, 59, 999}},
        {90061'250'000'000, {25, 1, 1, 250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nanoseconds);
        // A part of -1 asks for the plain elapsed time, with no projection; the 100 then has no
        // effect on the result.
        EXPECT_EQ(startedFor(c.nanoseconds).ZeitMessung_Get(-1, 100), c.expected);
    }
}

TEST_F(StopwatchTest, ProjectsAndStops) {
    Stopwatch watch = startedFor(10'000'000'000);
    // 10 s for 2 of 10 parts: 50 s for the whole; part 0 keeps the elapsed time.
    EXPECT_EQ(watch.ZeitMessung_Get(2, 10), (TZeitMessung{0, 0, 50, 0}));
    EXPECT_EQ(watch.ZeitMessung_Get(0, 10), (TZeitMessung{0, 0, 10, 0}));
    // Stopping tells whether the watch was running, so the second stop returns false. A stopped
    // watch reads zero, not its last time, so a caller who needs the time must read it before
    // stopping.
    EXPECT_TRUE(watch.ZeitMessung(false));
    EXPECT_FALSE(watch.ZeitMessung(false));
    EXPECT_EQ(watch.ZeitMessung_Get(-1, 100), TZeitMessung{});
    // A projection past 99 hours keeps every digit of its hours.
    Stopwatch slow = startedFor(3600'000'000'000);
    // One hour for 1 of 250 parts projects to 250 hours. Two digits are the least width of the
    // hours, not a limit.
    EXPECT_EQ(restZeitCaption(slow.ZeitMessung_Get(-1, 100), slow.ZeitMessung_Get(1, 250)),
              "Restzeit: 01:00:00 / 250:00:00");
}

// A pause counts in the elapsed time, not in the time spent copying, and
// the projection scales only the time spent copying.
TEST_F(StopwatchTest, LeavesPausesOutOfTheCopyingTime) {
    Stopwatch watch = startedFor(10'000'000'000);
    watch.pauseBegins();
    m_clock.monotonic += 30'000'000'000;
    // Read while the pause is still open: the 30 s already paused must be left out before
    // pauseEnds is called.
    EXPECT_EQ(watch.copyingTime(), (TZeitMessung{0, 0, 10, 0}));
    watch.pauseEnds();
    m_clock.monotonic += 10'000'000'000;
    EXPECT_EQ(watch.ZeitMessung_Get(-1, 100), (TZeitMessung{0, 0, 50, 0}));
    // 50 s since the start less the 30 s pause, which is now closed.
    EXPECT_EQ(watch.copyingTime(), (TZeitMessung{0, 0, 20, 0}));
    // 20 s copying for 2 of 10 parts, and the 30 s paused.
    EXPECT_EQ(watch.ZeitMessung_Get(2, 10), (TZeitMessung{0, 2, 10, 0}));
    // A new start forgets the pauses of the last.
    watch.ZeitMessung(true);
    m_clock.monotonic += 5'000'000'000;
    EXPECT_EQ(watch.copyingTime(), (TZeitMessung{0, 0, 5, 0}));
}

TEST(ProgressRefresh, FollowsSwitchesAndDivisor) {
    settings::TBackupSettings settings;
    test::FakeRandom random;
    settings.CheckBox_ShowProgress = false;
    // Index 0 is a multiple of every divisor, so only the switch can make this false.
    EXPECT_FALSE(progressRefreshDue(settings, 0, random));
    settings.CheckBox_ShowProgress = true;
    settings.CheckBox_ShowProgress_Live = true;
    EXPECT_TRUE(progressRefreshDue(settings, 7, random));
    // Live display answers before any number is drawn.
    EXPECT_TRUE(random.ranges.empty());
    settings.CheckBox_ShowProgress_Live = false;
    // The draw is the divisor of the index: with 17, indexes 0 and 34 are due and 16 is not. Its
    // range starts at 1, which keeps zero from becoming the divisor.
    random.value = 17;
    EXPECT_TRUE(progressRefreshDue(settings, 0, random));
    EXPECT_FALSE(progressRefreshDue(settings, 16, random));
    EXPECT_TRUE(progressRefreshDue(settings, 34, random));
    EXPECT_EQ(random.ranges.back(), std::make_pair(1, 17));
}

// Hands out the draws a test lists, in turn.
class ScriptedRandom final : public RandomSource {
public:
    std::vector<int> draws;
    std::vector<std::pair<int, int>> ranges;
    int uniform(int lowest, int highest) override {
        ranges.emplace_back(lowest, highest);
        // The range was recorded just above, so the first call reads draws[0]. A test must list at
        // least as many draws as the code takes.
        return draws[ranges.size() - 1];
    }
    void reseed() override {}
};

TEST(SearchDisplay, PassesWhenTheDrawsDivide) {
    struct Case {
        int a, b;
        bool passes;
    };
    for (const Case c :
         {Case{0, 0, true}, Case{0, 2, true}, Case{1, 2, false}, Case{16, 16, true},
          Case{224, 16, false}, Case{206, 16, false}, Case{205, 16, false}, Case{203, 16, true}}) {
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
        // Made anew for each case, because the recorded ranges also serve as the position in the
        // draws.
        ScriptedRandom random;
        random.draws = {c.a, c.b};
        EXPECT_EQ(searchDisplayDue(random), c.passes);
        // Both draws are taken in this order in each case, even when the first is 0.
        EXPECT_EQ(random.ranges, (std::vector<std::pair<int, int>>{{0, 224}, {0, 16}}));
    }
}

TEST(ProgressTexts, CaptionsAndTerminalLineOfEachPhase) {
    RunProgress searching;
    searching.phase = RunPhase::Searching;
    searching.place = "/daten/fotos/";
    RunProgress copying;
    copying.phase = RunPhase::Copying;
    copying.fileCount = 250;
    // Each state below copies an earlier one and changes a few fields, so the order of these
    // blocks matters.
    RunProgress atFile = copying;
    // The index is shown as it stands, without adding one: (249/250).
    atFile.fileIndex = 249;
    atFile.elapsed = {0, 1, 5, 999};
    // Equal times mean no pause. The speed uses the milliseconds too: 5632 MiB in 65.999 s give
    // 85,3 MiB/s, where 65 s would give 86,6.
    atFile.copying = atFile.elapsed;
    atFile.projected = {0, 12, 40, 0};
    RunProgress inPieces = atFile;
    inPieces.bytesDone = std::uint64_t{512} << 20;
    // The 3 odd bytes must vanish when the size is cut to whole MiB.
    inPieces.bytesTotal = (std::uint64_t{2048} << 20) + 3;
    inPieces.runBytes = std::uint64_t{5632} << 20;
    RunProgress restarted = atFile;
    // Index and times are left over from the copy; the phase alone must keep them out of the
    // texts.
    restarted.phase = RunPhase::Starting;

    const std::string unknown = "Die benötigte Zeit wird ermittelt ..";
    const struct {
        const char* name;
        RunProgress progress;
        std::string status, time, line;
    } cases[] = {
        {"start", RunProgress{}, "", unknown, ""},
        {"search", searching, "Suchen - Bitte warten..", unknown,
         "Suchen - Bitte warten.. /daten/fotos/"},
        {"copy begins", copying, "", unknown, ""},
        {"last file", atFile, "Kopieren - Bitte warten.. (249/250)",
         "Restzeit: 00:01:05 / 00:12:40",
         "Kopieren - Bitte warten.. (249/250)  Restzeit: 00:01:05 / 00:12:40"},
        {"a long file", inPieces, "Kopieren - Bitte warten.. (249/250)",
         "Restzeit: 00:01:05 / 00:12:40",
         "Kopieren - Bitte warten.. (249/250)  Restzeit: 00:01:05 / 00:12:40  512 von 2048 MiB · "
         "85,3 MiB/s"},
        {"START during a copy", restarted, "", unknown, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusCaption(c.progress), c.status);
        EXPECT_EQ(timeCaption(c.progress), c.time);
        EXPECT_EQ(progressLine(c.progress), c.line);
    }
}

// A file in pieces: how far it is, the copy phase's speed over the time spent
// copying, and the whole time projected from the bytes still to come, or,
// where they are not known, from the files with the file counted by its share.
TEST(ProgressTexts, BytesAndTheProjectionOfAFileInPieces) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // Empty means the sizes are not known, which differs from 0, where no bytes follow the current
    // file.
    const std::optional<std::uint64_t> unknown;
    const struct {
        const char* name;
        int fileIndex, fileCount;
        // runBytes counts the whole copy phase, earlier files included, and gives the speed;
        // bytesDone and bytesTotal concern the current file alone.
        std::uint64_t bytesDone, bytesTotal, runBytes;
        // Bytes of the files after the current one. With 900 MiB here and 100 MiB left in the
        // current file, 1000 MiB at 20 MiB/s take 50 s, which added to the 50 s elapsed make 1:40.
        std::optional<std::uint64_t> bytesToCome;
        TZeitMessung elapsed, copying;
        std::string caption;
        // Without sizes, files are counted instead: two and a half of ten in 50 s give 200 s, or
        // 3:20, and a pause of 30 s is added unscaled for 3:50. Fractions are cut: 20 s for 3 of
        // 10 files give 66.666 s.
        TZeitMessung projected;
    } cases[] = {
        {"no piece yet: by the files before it",
         3,
         10,
         0,
         0,
         0,
         unknown,
         {0, 0, 20, 0},
         {0, 0, 20, 0},
         "",
         {0, 1, 6, 666}},
        {"nothing done yet: the elapsed time",
         0,
         10,
         0,
         0,
         0,
         0,
         {0, 0, 2, 0},
         {0, 0, 2, 0},
         "",
         {0, 0, 2, 0}},
        {"one file of 2 GiB, a quarter done",
         0,
         1,
         512 * kMiB,
         2048 * kMiB,
         512 * kMiB,
         0,
         {0, 0, 6, 0},
         {0, 0, 6, 0},
         "512 von 2048 MiB · 85,3 MiB/s",
         {0, 0, 24, 0}},
        {"no time passed yet",
         0,
         1,
         4 * kMiB + 7,
         2048 * kMiB,
         4 * kMiB + 7,
         0,
         {},
         {},
         "4 von 2048 MiB",
         {}},
        {"third of ten files, half done, sizes not read",
         2,
         10,
         100 * kMiB,
         200 * kMiB,
         1000 * kMiB,
         unknown,
         {0, 0, 50, 0},
         {0, 0, 50, 0},
         "100 von 200 MiB · 20,0 MiB/s",
         {0, 3, 20, 0}},
        {"the same with 900 MiB to come: 1000 MiB left at 20 MiB/s",
         2,
         10,
         100 * kMiB,
         200 * kMiB,
         1000 * kMiB,
         900 * kMiB,
         {0, 0, 50, 0},
         {0, 0, 50, 0},
         "100 von 200 MiB · 20,0 MiB/s",
         {0, 1, 40, 0}},
        {"after a pause of 30 s: the same speed, the pause added",
         2,
         10,
         100 * kMiB,
         200 * kMiB,
         1000 * kMiB,
         900 * kMiB,
         {0, 1, 20, 0},
         {0, 0, 50, 0},
         "100 von 200 MiB · 20,0 MiB/s",
         {0, 2, 10, 0}},
        {"after a pause, sizes not read: the pause and the files' time",
         2,
         10,
         100 * kMiB,
         200 * kMiB,
         1000 * kMiB,
         unknown,
         {0, 1, 20, 0},
         {0, 0, 50, 0},
         "100 von 200 MiB · 20,0 MiB/s",
         {0, 3, 50, 0}},
        {"slow, a part of an hour",
         0,
         1,
         3 * kMiB,
         4096 * kMiB,
         3 * kMiB,
         0,
         {0, 0, 40, 0},
         {0, 0, 40, 0},
         "3 von 4096 MiB · 0,1 MiB/s",
         {15, 10, 13, 333}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunProgress progress;
        progress.phase = RunPhase::Copying;
        progress.fileIndex = c.fileIndex;
        progress.fileCount = c.fileCount;
        progress.bytesDone = c.bytesDone;
        progress.bytesTotal = c.bytesTotal;
        progress.runBytes = c.runBytes;
        progress.bytesToCome = c.bytesToCome;
        progress.elapsed = c.elapsed;
        progress.copying = c.copying;
        EXPECT_EQ(bytesCaption(progress), c.caption);
        // The result is computed from the other fields; progress.projected is left unset here.
        EXPECT_EQ(projectedFromBytes(progress), c.projected);
    }
}

}  // namespace
}  // namespace halvaro::run
