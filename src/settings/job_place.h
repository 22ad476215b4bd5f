#pragma once

#include <string>

#include "fs/file_system.h"

namespace halvaro::settings {

// Where a job's settings file lies, and the folder its relative paths are
// taken from: both programs find and run a job through this one rule.
struct JobPlace {
    std::string file;        // the settings file, absolute
    std::string baseFolder;  // absolute, ending in a separator
};

// The job both programs use when none is named: the settings file in
// FileSystem::jobFolder (a portable copy beside the program, else the user's
// configuration folder).
JobPlace defaultJobPlace(fs::FileSystem& fileSystem);

// The job in `file` (relative to the current directory). A job of the user's
// configuration folder takes its relative paths from the home folder, so the
// default target "Backup/" is ~/Backup/; any other (a portable copy, a file
// named on the command line) takes them from its own folder.
JobPlace jobPlaceOf(fs::FileSystem& fileSystem, const std::string& file);

}  // namespace halvaro::settings
