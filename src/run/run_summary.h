#pragma once

#include "run/clock.h"
#include "run/run_counters.h"
#include "run/run_log.h"

namespace halvaro::run {

// Appends the twenty closing lines of a run: the counters, "Log End [" with
// `now`, and the about lines; `verified` adds the two lines of the copies read back.
void appendSummary(RunLog& log, const RunCounters& counters, const LocalDateTime& now,
                   bool verified = false);

}  // namespace halvaro::run
