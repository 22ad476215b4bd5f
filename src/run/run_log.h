#pragma once

#include <string>
#include <vector>

namespace halvaro::run {

// The run's log: lines in the order they were written, only ever appended to.
// At the end of a run it becomes the content of the status log.
using RunLog = std::vector<std::string>;

}  // namespace halvaro::run
