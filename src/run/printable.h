#pragma once

#include <string>
#include <string_view>

namespace halvaro::run {

// `text` with every control character shown as an escape ("\n", "\r", "\t",
// else "\x1b" and the like, "\u009b" for one of U+0080..U+009F), so that a
// file name holding a line break stays on one line and cannot pass for another
// line of the log, nor steer the terminal the log is shown on.
std::string printable(std::string_view text);

}  // namespace halvaro::run
