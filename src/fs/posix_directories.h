#pragma once

#include <string>

#include "fs/error.h"

namespace halvaro::fs {

// The POSIX form of FileSystem::createDirectories: makes folder `path` with
// every missing parent; success when it is there, also when another process
// made it meanwhile.
Error createPosixDirectories(const std::string& path);

}  // namespace halvaro::fs
