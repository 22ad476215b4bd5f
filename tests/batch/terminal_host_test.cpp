#include "batch/terminal_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "batch/column_width.h"
#include "support/fake_clock.h"

namespace halvaro::batch {
namespace {

constexpr std::int64_t kMillisecond = 1'000'000;

// The progress line is redrawn by the clock, at most 25 times a second
// within a phase, and at once when the phase changes.
TEST(TerminalHostTest, TheLineIsRedrawnByTimeAndAtOnceForANewPhase) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* terminal = ::open_memstream(&buffer, &size);
    ASSERT_NE(terminal, nullptr);
    test::FakeClock clock;
    clock.monotonic = 5000 * kMillisecond;
    TerminalHost host(
        terminal, stdout, {true, true, [] { return 200; }}, clock, [] { return false; }, [] {});

    const struct {
        int afterMilliseconds;
        run::RunPhase phase;
        int fileIndex;
        const char* place;
        bool drawn;
    } steps[] = {
        {0, run::RunPhase::Searching, -1, "/a/", true},  // the first line
        {20, run::RunPhase::Searching, -1, "/b/", false},
        {19, run::RunPhase::Searching, -1, "/c/", false},
        {1, run::RunPhase::Searching, -1, "/d/", true},  // 40 ms after the last line
        {1, run::RunPhase::Filtering, -1, "", false},    // nothing to show
        {1, run::RunPhase::Copying, -1, "", false},      // nothing to show
        {1, run::RunPhase::Copying, 0, "", true},        // the copy begins
        {15, run::RunPhase::Copying, 1, "", false},
        {15, run::RunPhase::Copying, 2, "", false},
        {5, run::RunPhase::Copying, 3, "", false},
        {5, run::RunPhase::Copying, 4, "", true},
        {500, run::RunPhase::Copying, 5, "", true},
    };
    std::string lines;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.place) + " " + std::to_string(step.fileIndex));
        clock.monotonic += step.afterMilliseconds * kMillisecond;
        run::RunProgress progress;
        progress.phase = step.phase;
        progress.fileCount = 1000;
        progress.place = step.place;
        progress.fileIndex = step.fileIndex;
        const std::size_t before = (std::fflush(terminal), size);
        host.progressChanged(progress);
        std::fflush(terminal);
        EXPECT_EQ(size > before, step.drawn);
        if (size > before) lines += std::string(buffer + before, size - before);
    }
    std::fclose(terminal);
    std::free(buffer);
    EXPECT_EQ(lines,
              "\rSuchen - Bitte warten.. /a/\x1b[K"
              "\rSuchen - Bitte warten.. /d/\x1b[K"
              "\rKopieren - Bitte warten.. (0/1000)  Restzeit: 00:00:00 / 00:00:00\x1b[K"
              "\rKopieren - Bitte warten.. (4/1000)  Restzeit: 00:00:00 / 00:00:00\x1b[K"
              "\rKopieren - Bitte warten.. (5/1000)  Restzeit: 00:00:00 / 00:00:00\x1b[K");
}

// Columns as a terminal draws them: an umlaut, written whole or as a letter
// with a combining mark, takes one; CJK and emoji two; marks and joiners none.
TEST(TerminalHostTest, TextIsMeasuredInTerminalColumns) {
    const struct {
        const char* name;
        std::string text;
        std::size_t columns;
    } cases[] = {
        {"ASCII", "Brief.txt", 9},
        {"umlauts whole", "Größe Übung", 11},
        {"umlauts combined",
         "Gro\xCC\x88\xC3\x9F"
         "e",
         5},  // o + U+0308
        {"CJK", "日本語のファイル", 16},
        {"Hangul", "한국어", 6},
        {"fullwidth", "ＡＢ", 4},
        {"emoji", "\xF0\x9F\x98\x80", 2},
        {"zero width joiner",
         "a\xE2\x80\x8D"
         "b",
         2},
        {"marks over CJK", "字\xCC\x81", 2},
        {"not UTF-8", "M\xFCller", 6},  // Latin-1 ü: one sign for the byte
        {"cut short", "ab\xE6\x97", 4},
        {"overlong", "\xC0\xAF", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayColumns(c.text), c.columns);
    }
}

// A text too wide loses whole characters at its front, never half of a wide
// one or a mark without its letter, and fits the columns exactly or one less.
TEST(TerminalHostTest, FittingDropsWholeCharactersFromTheFront) {
    const struct {
        const char* name;
        std::string text;
        int columns;
        std::string fitted;
    } cases[] = {
        {"fits", "/home/anna/", 11, "/home/anna/"},
        {"ASCII", "/home/anna/Briefe/", 12, "...a/Briefe/"},
        {"umlauts", "/Übungen/Größe/", 10, ".../Größe/"},
        {"CJK", "/写真/日本語/", 10, "...日本語/"},
        {"CJK, no half of a wide one", "/写真/日本語/", 9, "...本語/"},
        {"a mark goes with its letter", "xxxxo\xCC\x88/", 5, "...o\xCC\x88/"},
        {"the letter gone, its mark too", "xxxxo\xCC\x88/", 4, ".../"},
        {"narrower than the dots", "/home/", 1, "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fitted = fitToColumns(c.text, c.columns);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_LE(displayColumns(fitted), std::max<std::size_t>(3, c.columns));
    }
}

// What the host writes to a terminal of `columns` and `controlSequences`
// for a search through `places`, then the end of the run.
std::string searchShown(const std::vector<std::string>& places, std::function<int()> columns,
                        bool controlSequences) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* terminal = ::open_memstream(&buffer, &size);
    test::FakeClock clock;
    {
        TerminalHost host(
            terminal, stdout, {true, controlSequences, std::move(columns)}, clock,
            [] { return false; }, [] {});
        for (const std::string& place : places) {
            run::RunProgress progress;
            progress.phase = run::RunPhase::Searching;
            progress.place = place;
            clock.monotonic += 100 * kMillisecond;
            host.progressChanged(progress);
        }
        host.runEnded({});
    }
    std::fclose(terminal);
    std::string shown(buffer, size);
    std::free(buffer);
    return shown;
}

// The line fits the terminal in columns, also after it was made narrower;
// a dumb terminal gets no control sequence: blanks cover an older, longer line.
TEST(TerminalHostTest, TheLineFitsTheTerminalAsItIsNow) {
    std::vector<int> widths = {30, 29, 27};
    const std::string place = "/写真/日本語のファイル名/";
    const std::string shown = searchShown(
        std::vector<std::string>(3, place),
        [&widths] {
            const int width = widths.front();
            widths.erase(widths.begin());
            return width;
        },
        true);
    // One column spare: 29, 28 and 26 at most, a wide character never halved.
    EXPECT_EQ(shown,
              "\r... /写真/日本語のファイル名/\x1b[K"
              "\r.../写真/日本語のファイル名/\x1b[K"
              "\r...真/日本語のファイル名/\x1b[K"
              "\r\x1b[K");

    const std::string wide = "/Bilder/日本語のファイル名/写真/";
    const std::string dumb = searchShown(
        {wide, "/a/"}, [] { return 80; }, false);
    EXPECT_EQ(dumb.find('\x1b'), std::string::npos);
    const std::string first = "Suchen - Bitte warten.. " + wide;
    const std::string second = "Suchen - Bitte warten.. /a/";
    EXPECT_EQ(dumb, "\r" + first + "\r" + second +
                        std::string(displayColumns(first) - displayColumns(second), ' ') + "\r" +
                        std::string(displayColumns(second), ' ') + "\r");
}

}  // namespace
}  // namespace halvaro::batch
