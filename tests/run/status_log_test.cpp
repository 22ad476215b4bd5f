/*
 * Checks the wording and colouring of a run's report, from the summary appended to a RunLog to the
 * coloured StatusLog and its save-time header. The logs are built in memory and compared line by
 * line, down to tabs and padding. Times are passed in as literals, so no clock takes part. Two
 * ways of counting meet here: line() starts at 0, while RE_ColorLine starts at 1.
 */
#include "run/status_log.h"

#include <gtest/gtest.h>

#include "run/run_summary.h"

namespace halvaro::run {
namespace {

// The texts of `lines`, in order.
std::vector<std::string> texts(const LogLines& lines) {
    return std::vector<std::string>(lines.begin(), lines.end());
}

// The expected palette is spelled out here, so a colour changed in the code under test shows up as
// a failure.
const Rgb kGreen{0, 128, 0};
const Rgb kOlive{128, 128, 0};
const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kTeal{0, 128, 128};

TEST(Summary, TwentyLinesWithExactTabs) {
    RunCounters counters;
    // All six values differ, so two counters swapped in the output cannot go unnoticed.
    counters.ProcessedCount = 15;
    counters.CopiedCount = 5;
    counters.SkippedCount = 4;
    counters.SameDateCount = 3;
    counters.LockedCount = 2;
    counters.ErrorCount = 1;
    RunLog log;
    appendSummary(log, counters, {2017, 7, 20, 14, 5, 9, 42});
    // The total of 10 is 4 + 3 + 2 + 1: skipped, same date, locked and errors. The 5 copied files
    // are left out. The 42 milliseconds are padded to 042.
    const RunLog expected{
        "",
        "Fertig: \t\t\t\t [ 15 ] Dateien verarbeitet.",
        "Davon ..",
        "Kopiert [erfolgreich] \t\t\t [ 5 ]",
        "Übersprungen [erfolgreich] \t\t [ 4 ]",
        "[DateiDatum] (nicht kopierte Dateien): \t [ 3 ]",
        "[Datei gesperrt] (nicht kopierte Dateien): \t [ 2 ]",
        "Error [nicht kopierte Dateien]: \t\t [ 1 ]",
        " ",
        "Gesamt [nicht kopierte Dateien]: \t [ 10 ]",
        " ",
        " ",
        "Log End [14:05:09(042) Uhr]",
        " ",
        " ",
        aboutLines()[0],
        aboutLines()[1],
        aboutLines()[2],
        "",
        "\t\thttps://halvaro.example",
    };
    EXPECT_EQ(log, expected);
}

TEST(StatusColours, FirstMatchingRuleDecides) {
    // A line may contain the words of several rules: the copied file whose path holds "Error [1]"
    // stays green. Matching respects case, so "kopiert [" gets no colour, which nullopt stands
    // for.
    const struct {
        const char* line;
        std::optional<Rgb> color;
        FontStyles styles;
    } cases[] = {
        {"[14:03:12(345)]Kopiert [/daten/brief.doc]", kGreen, kRegular},
        {"[14:03:12(345)]Kopiert [/daten/Error [1]/a.doc]", kGreen, kRegular},
        {"[14:03:12(345)][DateiDatum] /daten/a.doc ist gleich, nicht kopiert", kOlive, kRegular},
        {"[14:03:12(345)]Error [/daten/a.doc] ErrorCode [5](E/A-Fehler)", kRed, kRegular},
        {"[14:03:12(345)][Datei gesperrt] [Zugriff verweigert] /daten/a.doc", kBlue, kRegular},
        {"Gesamt [nicht kopierte Dateien]: \t [ 0 ]", kBlue, kRegular},
        {"[14:03:12(345)][Überspringe vorhandene ZielDatei] /daten/a.doc", kTeal, kRegular},
        {"Übersprungen [erfolgreich] \t\t [ 0 ]", kTeal, kRegular},
        {"\t\thttps://halvaro.example", kRed, kBold},
        {"Log End [14:05:09(042) Uhr]", std::nullopt, kRegular},
        {"kopiert [klein geschrieben]", std::nullopt, kRegular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The first line has a text that would turn green anywhere else. It must keep its italics
        // and stay uncoloured, so the case itself sits at index 1.
        StatusLog log{{"Kopiert [first line is never coloured]", {}, kItalic},
                      {c.line, {}, kRegular}};
        colorStatusLog(log);
        EXPECT_EQ(log.line(0).color, std::nullopt);
        EXPECT_EQ(log.line(0).styles, FontStyles{kItalic});
        EXPECT_EQ(log.line(1).color, c.color);
        EXPECT_EQ(log.line(1).styles, c.styles);
    }
}

TEST(StatusColours, RowsAreOneBasedAndStylesExact) {
    StatusLog log{{"a", {}, kBold | kUnderline}, {"b", {}, kItalic}};
    // Row 2 is index 1. The new style replaces the old one: italic becomes strike-out alone, not
    // both.
    RE_ColorLine(log, 2, kBlue, kStrikeOut);
    RE_ColorLine(log, 3, kRed, kBold);  // beyond the end: nothing happens
    // Row 0 lies before the first row and is ignored as well.
    RE_ColorLine(log, 0, kRed, kBold);
    EXPECT_EQ(log.line(0), (StatusLine{"a", {}, kBold | kUnderline}));
    EXPECT_EQ(log.line(1), (StatusLine{"b", kBlue, kStrikeOut}));
}

// The report of a run, and the run's log taken back from it as it was written.
TEST(StatusLogAfterRun, ColoursThenAddsDuration) {
    const RunLog runLog{"", "[14:03:12(345)]Kopiert [/a]", "Log End [x]"};
    // The two times are 25 hours, 5 minutes and 23 seconds apart. The expected line shows 01
    // hours, as whole days do not enter the hour field.
    const LocalDateTime start{2017, 7, 20, 14, 0, 0, 0};
    const LocalDateTime end{2017, 7, 21, 15, 5, 23, 0};
    for (bool colored : {true, false}) {
        SCOPED_TRACE(colored);
        const StatusLog log = statusLogFromRun(runLog, colored, start, end);
        ASSERT_EQ(texts(log.lines), (std::vector<std::string>{
                                        "", "[14:03:12(345)]Kopiert [/a]", "Log End [x]", "",
                                        "Gesamtdauer [01 Stunden : 05 Minuten : 23 Sekunden]"}));
        EXPECT_EQ(log.line(1).color, colored ? std::optional(kGreen) : std::nullopt);
        // The duration line carries no colour, even in the coloured pass.
        EXPECT_EQ(log.line(4).color, std::nullopt);
        // Taking the log back drops the blank line and the duration, so the three original lines
        // return unchanged.
        EXPECT_EQ(runLogOf(log), runLog);
    }
    EXPECT_TRUE(runLogOf(StatusLog()).empty()) << "a host took the report's lines";
}

TEST(StatusLogContent, InitialTextAndSaveLines) {
    StatusLog log = initialStatusLog();
    const auto& about = aboutLines();
    EXPECT_EQ(texts(log.lines),
              (std::vector<std::string>{"", "", about[0], about[1], about[2], "", about[3], "",
                                        "Halvaro by QVS (2017_07_20)[1.0.7.2]", "", ""}));
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        EXPECT_EQ(log.line(i).color, std::nullopt);
    }
    // Each call puts a time and a blank line on top. After two calls the newer time (043) stands
    // first, and the fifth line is the first blank of the initial text.
    insertSaveTimeLines(log, {2017, 7, 20, 14, 5, 9, 42});
    insertSaveTimeLines(log, {2017, 7, 20, 14, 5, 9, 43});
    const std::vector<std::string> shown = texts(log.lines);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5),
              (std::vector<std::string>{"Speicherzeit: 2017.07.20_14:05:09(043) Uhr", "",
                                        "Speicherzeit: 2017.07.20_14:05:09(042) Uhr", "", ""}));
    EXPECT_EQ(logFileName({2017, 7, 20, 14, 5, 9, 42}), "20170720_140509(042).rtf");
}

}  // namespace
}  // namespace halvaro::run
