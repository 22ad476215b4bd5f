#pragma once

#include <string>
#include <vector>

#include "run/clock.h"
#include "run/run_counters.h"
#include "run/run_log.h"

namespace halvaro::run {

// Appends the twenty closing lines of a run: the counters, "Log End [" with
// `now`, and the about lines; `verified` adds the two lines of the copies read back.
void appendSummary(RunLog& log, const RunCounters& counters, const LocalDateTime& now,
                   bool verified = false);

// The heads of the summary's count lines, each of which reads "<head> ",
// a run of tabs, then " [ <count> ]": the counts are meant to stand in one
// column, which the window lines up whatever the font.
const std::vector<std::string>& summaryCountHeads();

}  // namespace halvaro::run
