/*
 * Measures a run's time on a monotonic nanosecond count and projects how long the whole will take.
 * Starting the watch sets the start point and clears the pauses; pauseBegins and pauseEnds then
 * add up the time paused, which both reading methods take into account. Results pass through
 * zeitMessungOf, which splits seconds into fields.
 */
#include "run/stopwatch.h"

#include <cmath>

namespace halvaro::run {

// For example, 3725.5 seconds become 1 hour, 2 minutes, 5 seconds and 500 milliseconds. Negative
// values and NaN become 0.
TZeitMessung zeitMessungOf(double t) {
    // Clamped so the conversions below stay defined for any projection.
    t = std::fmin(std::fmax(t, 0.0), 9.0e12);
    const auto seconds = static_cast<std::int64_t>(t);
    const auto millis = static_cast<std::int64_t>(t * 1000.0);
    TZeitMessung out;
    out.MiliSek = static_cast<std::int32_t>(millis - seconds * 1000);
    out.Stunden = static_cast<std::int32_t>(seconds / 3600);
    out.Minuten = static_cast<std::int32_t>((seconds / 60) % 60);
    out.Sekunde = static_cast<std::int32_t>(seconds % 60);
    return out;
}

double secondsOf(const TZeitMessung& zeit) {
    return zeit.Stunden * 3600.0 + zeit.Minuten * 60.0 + zeit.Sekunde + zeit.MiliSek / 1000.0;
}

// Starting again while running begins from zero. Stopping only clears the flag, after which both
// readings give zero, so read the time before stopping.
bool Stopwatch::ZeitMessung(bool StartStop) {
    if (StartStop) {
        m_start = m_clock.monotonicNanoseconds();
        m_running = true;
        m_paused = 0;
        m_pauseStart = -1;
        return true;
    }
    if (!m_running) {
        return false;
    }
    m_running = false;
    return true;
}

// Takes the caller's clock reading so that elapsed and paused time refer to the same instant. With
// 4 s of ended pauses and one begun 2 s ago, it gives 6 s.
std::int64_t Stopwatch::pausedNanoseconds(std::int64_t now) const {
    return m_paused + (m_pauseStart >= 0 ? now - m_pauseStart : 0);
}

TZeitMessung Stopwatch::ZeitMessung_Get(int Prozentof100, int Huntert) {
    if (!m_running) {
        return {};
    }
    const std::int64_t now = m_clock.monotonicNanoseconds();
    double t = static_cast<double>(now - m_start) / 1e9;
    if (Prozentof100 > 0) {
        // A pause says nothing about how long the rest takes.
        const double paused = static_cast<double>(pausedNanoseconds(now)) / 1e9;
        // With 100 s elapsed, 20 s of them paused, and 40 of 100 parts done: 20 + 80 / 40 * 100 =
        // 220 s.
        t = paused + (t - paused) / Prozentof100 * Huntert;
    }
    return zeitMessungOf(t);
}

void Stopwatch::pauseBegins() {
    // A second begin during a pause keeps the first start, so no paused time is lost.
    if (m_running && m_pauseStart < 0) m_pauseStart = m_clock.monotonicNanoseconds();
}

void Stopwatch::pauseEnds() {
    if (m_pauseStart < 0) return;
    m_paused += m_clock.monotonicNanoseconds() - m_pauseStart;
    m_pauseStart = -1;
}

TZeitMessung Stopwatch::copyingTime() {
    if (!m_running) return {};
    const std::int64_t now = m_clock.monotonicNanoseconds();
    return zeitMessungOf(static_cast<double>(now - m_start - pausedNanoseconds(now)) / 1e9);
}

}  // namespace halvaro::run
