#pragma once

#include <cstdint>

#include "run/clock.h"

namespace halvaro::test {

// A clock that stands still unless a test moves it. The monotonic count
// advances by `monotonicStep` at every reading.
class FakeClock final : public run::Clock {
public:
    run::LocalDateTime local{2017, 7, 20, 14, 3, 12, 345};
    std::int64_t monotonic = 0;
    std::int64_t monotonicStep = 0;

    run::LocalDateTime localNow() override { return local; }
    std::int64_t monotonicNanoseconds() override {
        monotonic += monotonicStep;
        return monotonic;
    }
};

}  // namespace halvaro::test
