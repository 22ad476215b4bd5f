#pragma once

#include <string_view>

#include "fs/error.h"

namespace halvaro::fs {

// Writes `text` whole to the process's standard output, unbuffered; the
// error when not all of it arrived (a full disk, a closed file).
Error writeStandardOutput(std::string_view text);

}  // namespace halvaro::fs
