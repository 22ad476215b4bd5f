#pragma once

#include <string>
#include <string_view>

namespace halvaro::run {

// `text` with every control character shown as an escape ("\n", "\r", "\t",
// else "\x1b" and the like), so that a file name holding a line break stays
// on one line and cannot pass for another line of the log.
std::string printable(std::string_view text);

}  // namespace halvaro::run
