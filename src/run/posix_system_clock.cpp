/*
 * Serves two kinds of time: the wall clock broken into local date fields, and a steady count for
 * measuring intervals, which does not jump when the system time is set.
 */
#include <chrono>
#include <time.h>

#include "run/clock.h"

namespace halvaro::run {
namespace {

class SystemClock final : public Clock {
public:
    LocalDateTime localNow() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        // tm counts years from 1900 and months from 0, so 117 and 6 become 2017 and 7; 987654321
        // ns is cut to 987 ms.
        return LocalDateTime{local.tm_year + 1900,
                             local.tm_mon + 1,
                             local.tm_mday,
                             local.tm_hour,
                             local.tm_min,
                             local.tm_sec,
                             static_cast<int>(now.tv_nsec / 1'000'000)};
    }

    std::int64_t monotonicNanoseconds() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock() { return std::make_unique<SystemClock>(); }

}  // namespace halvaro::run
