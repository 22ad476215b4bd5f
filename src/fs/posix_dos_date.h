#pragma once

#include <ctime>

#include "fs/file_system.h"

namespace halvaro::fs {

// A last-write time (seconds since 1970, UTC) as the DOS date of the local
// time (2-second steps, 1980 to 2107) turned into a TDateTime; 0 outside that range.
TDateTime dosDateOf(time_t seconds);

}  // namespace halvaro::fs
