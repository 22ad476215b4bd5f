#pragma once

#include <cstdint>

#include "run/clock.h"

namespace halvaro::run {

// Elapsed time split into hours (not bounded by 24), minutes, seconds and
// milliseconds.
struct TZeitMessung {
    std::int32_t Stunden = 0;
    std::int32_t Minuten = 0;
    std::int32_t Sekunde = 0;
    std::int32_t MiliSek = 0;
    friend bool operator==(const TZeitMessung&, const TZeitMessung&) = default;
};

// `t` seconds split into hours, minutes, seconds and milliseconds; clamped
// to 0 .. 9e12 seconds so that any projection converts.
TZeitMessung zeitMessungOf(double t);

// The seconds of `zeit`, milliseconds included.
double secondsOf(const TZeitMessung& zeit);

// The run's stopwatch on the clock's monotonic count.
class Stopwatch {
public:
    explicit Stopwatch(Clock& clock) : m_clock(clock) {}

    // StartStop true starts the watch and returns true. StartStop false stops
    // it and returns true, or returns false when it was not running.
    bool ZeitMessung(bool StartStop);

    // Zero while not running. Otherwise the elapsed time, or, when
    // Prozentof100 > 0, the time projected to the whole when Prozentof100 of
    // Huntert parts are done: the pauses so far and the time spent copying
    // projected (copying / Prozentof100 * Huntert), which is elapsed /
    // Prozentof100 * Huntert for a run that never paused.
    TZeitMessung ZeitMessung_Get(int Prozentof100, int Huntert);

    // A pause begins or ends: its time is left out of the copying time.
    void pauseBegins();
    void pauseEnds();

    // The elapsed time without the pauses; zero while not running.
    TZeitMessung copyingTime();

private:
    // The nanoseconds paused since the start, up to `now`.
    std::int64_t pausedNanoseconds(std::int64_t now) const;

    Clock& m_clock;
    std::int64_t m_start = 0;
    bool m_running = false;
    // The pauses ended, and the start of the one that lasts (none: -1).
    std::int64_t m_paused = 0;
    std::int64_t m_pauseStart = -1;
};

}  // namespace halvaro::run
