#pragma once

#include <cstdint>

namespace halvaro::run {

// The counters of one run, reported in its summary.
struct RunCounters {
    std::int32_t ProcessedCount = 0;
    std::int32_t CopiedCount = 0;
    std::int32_t SkippedCount = 0;
    std::int32_t SameDateCount = 0;
    std::int32_t LockedCount = 0;
    std::int32_t ErrorCount = 0;
    // With "Kopien prüfen": copies read back equal, and copies read back
    // different (not published, counted in ErrorCount too).
    std::int32_t VerifiedCount = 0;
    std::int32_t VerifyFailedCount = 0;

    // Files not copied: skipped, same date, locked and failed.
    std::int32_t notCopied() const {
        return SameDateCount + LockedCount + ErrorCount + SkippedCount;
    }

    friend bool operator==(const RunCounters&, const RunCounters&) = default;
};

}  // namespace halvaro::run
