#pragma once

#include "run/backup_run.h"

namespace halvaro::run {

// How a run ended, as halvaro-batch's exit code and the job's state tell it.
inline constexpr int kExitAllDone = 0;  // every file copied or skipped by rule
// a file failed, was locked or passed over, a source folder was left out, or the run stopped
inline constexpr int kExitFilesFailed = 1;
inline constexpr int kExitNotStarted = 2;  // arguments, settings or target folder

// The exit code of a finished START.
int exitCodeFor(const RunResult& result);

// The files and folders of `result` that were not backed up: failed, locked,
// passed over and left out.
std::int32_t failureCount(const RunResult& result);

}  // namespace halvaro::run
