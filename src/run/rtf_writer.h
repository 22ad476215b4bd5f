#pragma once

#include <string>

#include "run/status_log.h"

namespace halvaro::run {

// The status log as an RTF document: every line in order with its colour and
// its bold, italic, underline and strike-out, in the status log's font and
// size. Text is escaped so that no line can add control words: '\', '{' and
// '}' are escaped, tabs become \tab, and every other character outside
// printable ASCII is written as \uN with the fallback '?' (bytes that are not
// UTF-8 as U+FFFD).
std::string toRtf(const StatusLog& log);

}  // namespace halvaro::run
