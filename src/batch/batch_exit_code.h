#pragma once

#include "run/backup_run.h"

namespace halvaro::batch {

inline constexpr int kExitAllDone = 0;  // every file copied or skipped by rule
// a file failed, was locked or passed over, a source folder was left out, or the run stopped
inline constexpr int kExitFilesFailed = 1;
inline constexpr int kExitNotStarted = 2;  // arguments, settings or target folder

// The exit code of a finished START.
int exitCodeFor(const run::RunResult& result);

}  // namespace halvaro::batch
