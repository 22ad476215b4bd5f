#pragma once

#include <string>

#include "fs/file_system.h"

namespace halvaro::fs {

// Copies one file to the full target name `to`, creating missing folders.
// The target appears only complete, with the source's modification time and
// permission bits; a failed copy leaves no trace and an existing target
// intact. Never opens a FIFO, socket or device file. Returns 0 or an error
// code for SystemErrorText.
int copyFile(FileSystem& fileSystem, const std::string& from, const std::string& to,
             CollisionRule rule);

}  // namespace halvaro::fs
