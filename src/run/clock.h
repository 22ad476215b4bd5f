#pragma once

#include <cstdint>
#include <memory>

namespace halvaro::run {

// A local date and time of day, to the millisecond.
struct LocalDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// The two clocks of the engine, behind one seam so tests can set them.
class Clock {
public:
    virtual ~Clock() = default;

    // The present local date and time.
    virtual LocalDateTime localNow() = 0;

    // A monotonic count in nanoseconds from an arbitrary origin; never goes back.
    virtual std::int64_t monotonicNanoseconds() = 0;
};

// The clocks of the system this build runs on.
std::unique_ptr<Clock> makeSystemClock();

}  // namespace halvaro::run
