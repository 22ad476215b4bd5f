#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"

namespace halvaro::fs {

// This user's private folders for the files of running programs (locks):
// the runtime folder /run/user/UID where it exists, and /tmp/halvaro-UID,
// made when missing; each only when nobody else may enter or write it. They
// depend on the user alone, never on the environment (sudo, cron and su
// start without XDG_RUNTIME_DIR), so that every start of the user's finds
// the same files. Without a trailing separator.
std::vector<std::string> privateRuntimeFolders();

// The POSIX form of FileSystem::lockRunFile.
Error lockPosixRunFile(const std::string& name, std::unique_ptr<FileLock>& out);

}  // namespace halvaro::fs
