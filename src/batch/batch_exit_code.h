#pragma once

#include "run/backup_run.h"

namespace halvaro::batch {

inline constexpr int kExitAllDone = 0;      // every file copied or skipped by rule
inline constexpr int kExitFilesFailed = 1;  // a file failed, was locked or passed over, or stopped
inline constexpr int kExitNotStarted = 2;   // arguments, settings or target folder

// The exit code of a finished START.
int exitCodeFor(const run::RunResult& result);

}  // namespace halvaro::batch
