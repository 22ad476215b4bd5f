/*
 * Gives the batch runner the run module's exit codes and exitCodeFor under its own namespace.
 */
#pragma once

#include "run/run_exit_code.h"

namespace halvaro::batch {

inline constexpr int kExitAllDone = run::kExitAllDone;
inline constexpr int kExitFilesFailed = run::kExitFilesFailed;
inline constexpr int kExitNotStarted = run::kExitNotStarted;

using run::exitCodeFor;

}  // namespace halvaro::batch
