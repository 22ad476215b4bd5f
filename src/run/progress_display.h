#pragma once

#include <cstdint>
#include <optional>

#include "run/clock.h"
#include "run/random_source.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// How often a program brings what it shows of a run up to date: at most 25
// times a second. More often only costs drawing, which a user cannot follow;
// the window and halvaro-batch's terminal line keep the same pace.
inline constexpr std::int64_t kDisplayInterval = 40'000'000;  // nanoseconds

// The display's pace on `clock`'s monotonic count.
class DisplayPace {
public:
    explicit DisplayPace(Clock& clock) : m_clock(clock) {}

    // True the first time and once kDisplayInterval has passed since the
    // last time it was true or the display was drawn out of turn.
    bool due();
    // The display was drawn now out of turn (a new phase, a pause).
    void drawn();

private:
    Clock& m_clock;
    std::optional<std::int64_t> m_next;
};

// Whether pass `index` (0-based) refreshes the progress display: only with
// CheckBox_ShowProgress, then always in live mode, else when `index` is
// divisible by a divisor drawn from 1 to 17 for this pass.
bool progressRefreshDue(const settings::TBackupSettings& settings, int index, RandomSource& random);

// The pace of the search's display: for each entry of the subfolder walk it
// draws a below 225 and b below 17 and lets the entry through when
// (a + 18) mod (b + 1) is 0, about one entry in five.
bool searchDisplayDue(RandomSource& random);

}  // namespace halvaro::run
