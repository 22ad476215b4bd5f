#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"

namespace halvaro::fs {

// The POSIX form of FileSystem::lockRunFile: an exclusive lock (flock) on
// file `name` in every one of `folders` that takes it, made when missing,
// held for as long as `out` lives. Busy when another process holds one of
// them; the error of the last folder when none takes it, NotFound without
// any folder.
Error lockPosixRunFile(const std::vector<std::string>& folders, const std::string& name,
                       std::unique_ptr<FileLock>& out);

}  // namespace halvaro::fs
