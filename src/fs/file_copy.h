#pragma once

#include <string>

#include "fs/file_system.h"
#include "fs/own_error_codes.h"

namespace halvaro::fs {

// Copies one file to the full target name `to`, creating missing folders.
// The target appears only complete, with the source's modification time and
// permission bits; a failed copy leaves no trace and an existing target
// intact. Never opens a FIFO, socket or device file (kErrorNotRegularFile);
// a source that changes while it is copied is tried once more, then fails
// with kErrorSourceChanged (fs/own_error_codes.h). With Refuse a taken name
// gives EEXIST. Returns 0 or an error code for SystemErrorText.
int copyFile(FileSystem& fileSystem, const std::string& from, const std::string& to,
             CollisionRule rule);

// The name of copy `number` (1, 2, ...) stored beside `name` on a collision:
// "Brief - Kopie.doc", "Brief - Kopie (2).doc", ...
std::string copyNameBeside(const std::string& name, int number);

}  // namespace halvaro::fs
