/*
 * Turns the result of a run into the exit code of the batch program; only a completed run with
 * nothing counted against it gives kExitAllDone.
 */
#include "batch/batch_exit_code.h"

namespace halvaro::batch {

int exitCodeFor(const run::RunResult& result) {
    switch (result.end) {
        case run::RunEnd::AlreadyRunning:
        case run::RunEnd::NotStarted:
            return kExitNotStarted;
        case run::RunEnd::Failed:
        case run::RunEnd::Stopped:
        case run::RunEnd::Cancelled:
            return kExitFilesFailed;
        case run::RunEnd::Completed:
            break;
    }
    const run::RunCounters& c = result.counters;
    // The counts are added before the comparison, so a single locked file is enough for
    // kExitFilesFailed.
    return c.ErrorCount + c.LockedCount + result.passedOverCount + result.leftOutCount == 0 &&
                   !result.checksumListFailed
               ? kExitAllDone
               : kExitFilesFailed;
}

}  // namespace halvaro::batch
