#pragma once

#include "run/log_lines.h"

namespace halvaro::run {

// The run's log: lines in the order they were written, only ever appended to.
// At the end of a run its store becomes the status log's.
using RunLog = LogLines;

}  // namespace halvaro::run
