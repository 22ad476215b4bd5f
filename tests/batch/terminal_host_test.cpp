#include "batch/terminal_host.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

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
        terminal, stdout, true, 200, clock, [] { return false; }, [] {});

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

}  // namespace
}  // namespace halvaro::batch
