/*
 * Measures elapsed time on the monotonic clock, projects it to a whole, and converts between
 * seconds and split time fields.
 */
#include "run/stopwatch.h"

#include <cmath>

namespace halvaro::run {

TZeitMessung zeitMessungOf(double t) {
    // Clamped so the conversions below stay defined for any projection.
    t = std::fmin(std::fmax(t, 0.0), 9.0e12);
    const auto seconds = static_cast<std::int64_t>(t);
    const auto millis = static_cast<std::int64_t>(t * 1000.0);
    TZeitMessung out;
    // 3725.25 seconds give 3725250 - 3725000 = 250 ms, with 1 hour, 2 minutes and 5 seconds.
    out.MiliSek = static_cast<std::int32_t>(millis - seconds * 1000);
    out.Stunden = static_cast<std::int32_t>(seconds / 3600);
    out.Minuten = static_cast<std::int32_t>((seconds / 60) % 60);
    out.Sekunde = static_cast<std::int32_t>(seconds % 60);
    return out;
}

double secondsOf(const TZeitMessung& zeit) {
    return zeit.Stunden * 3600.0 + zeit.Minuten * 60.0 + zeit.Sekunde + zeit.MiliSek / 1000.0;
}

bool Stopwatch::ZeitMessung(bool StartStop) {
    // Starting a running watch begins again from zero.
    if (StartStop) {
        m_start = m_clock.monotonicNanoseconds();
        m_running = true;
        return true;
    }
    if (!m_running) {
        return false;
    }
    m_running = false;
    return true;
}

TZeitMessung Stopwatch::ZeitMessung_Get(int Prozentof100, int Huntert) {
    // A stopped watch yields zeros and not its last reading, so read it before stopping.
    if (!m_running) {
        return {};
    }
    double t = static_cast<double>(m_clock.monotonicNanoseconds() - m_start) / 1e9;
    if (Prozentof100 > 0) {
        // 30 seconds at 25 of 100 project to 30 / 25 * 100 = 120; a share of 0 leaves the elapsed
        // time.
        t = t / Prozentof100 * Huntert;
    }
    return zeitMessungOf(t);
}

}  // namespace halvaro::run
