#pragma once

#include <string>

#include "fs/file_system.h"
#include "run/clock.h"
#include "run/status_log.h"

namespace halvaro::run {

// Saves the status log into `folder` (the window has checked that it is not
// blank): puts "Speicherzeit: " and an empty line at the top of `log` (they
// stay, also when writing fails), then writes it as RTF under a name built
// from the time, read again, replacing a file of that name. `savedPath`
// receives the file's full name.
fs::Error saveStatusLog(fs::FileSystem& fileSystem, Clock& clock, const std::string& folder,
                        StatusLog& log, std::string& savedPath);

}  // namespace halvaro::run
