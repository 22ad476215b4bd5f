/*
 * Reduces a run's result to an exit code: the way it ended decides first, and only a completed run
 * is judged by its failures.
 */
#include "run/run_exit_code.h"

namespace halvaro::run {

std::int32_t failureCount(const RunResult& result) {
    const RunCounters& c = result.counters;
    // Files skipped or with the same date do not count here, unlike in RunCounters::notCopied.
    return c.ErrorCount + c.LockedCount + result.passedOverCount + result.leftOutCount;
}

int exitCodeFor(const RunResult& result) {
    switch (result.end) {
        case RunEnd::AlreadyRunning:
        case RunEnd::NotStarted:
            return kExitNotStarted;
        case RunEnd::Failed:
        case RunEnd::Stopped:
        case RunEnd::Cancelled:
            return kExitFilesFailed;
        case RunEnd::Completed:
            break;
    }
    return failureCount(result) == 0 && !result.checksumListFailed ? kExitAllDone
                                                                   : kExitFilesFailed;
}

}  // namespace halvaro::run
