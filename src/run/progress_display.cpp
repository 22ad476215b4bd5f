/*
 * Decides when a display may be redrawn, either by randomly thinning out loop passes or by a
 * minimum interval on the monotonic clock.
 */
#include "run/progress_display.h"

namespace halvaro::run {

bool progressRefreshDue(const settings::TBackupSettings& settings, int index,
                        RandomSource& random) {
    if (!settings.CheckBox_ShowProgress) {
        return false;
    }
    if (settings.CheckBox_ShowProgress_Live) {
        return true;
    }
    // Pass 0 refreshes whatever is drawn, since 0 leaves no remainder; pass 12 does with 4 but not
    // with 5.
    return index % random.uniform(1, 17) == 0;
}

bool searchDisplayDue(RandomSource& random) {
    const int a = random.uniform(0, 224);
    const int b = random.uniform(0, 16);
    return (a + 18) % (b + 1) == 0;
}

bool DisplayPace::due() {
    const std::int64_t now = m_clock.monotonicNanoseconds();
    if (m_next && now < *m_next) return false;
    // Counted from now and not from the old deadline, so a late call leads to no burst of catch-up
    // draws.
    m_next = now + kDisplayInterval;
    return true;
}

void DisplayPace::drawn() { m_next = m_clock.monotonicNanoseconds() + kDisplayInterval; }

}  // namespace halvaro::run
