#pragma once

#include <memory>
#include <string>

#include "fs/file_system.h"

namespace halvaro::fs {

// The POSIX forms of the FileSystem calls about the job's own files.

// FileSystem::replaceFileAtomically.
Error replacePosixFileAtomically(const std::string& path, const std::string& content);

// FileSystem::jobFolder, for the program in folder `programFolder`.
std::string posixJobFolder(const std::string& programFolder, const std::string& fileName);

// FileSystem::homeFolder.
std::string posixHomeFolder();

// FileSystem::configFolder.
std::string posixConfigFolder();

// The user's folder for the state of jobs ($XDG_STATE_HOME/halvaro/, by
// default ~/.local/state/halvaro/), made private when missing; ending in a
// separator. Empty when it cannot be made.
std::string posixStateFolder();

}  // namespace halvaro::fs
