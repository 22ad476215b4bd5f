#pragma once

#include <string>
#include <vector>

#include "fs/file_system_kind.h"

namespace halvaro::fs {

// The command line that creates a file system of `kind` named `label` (none
// when empty) on `device`, owned by the calling user where it knows owners.
std::vector<std::string> makeFileSystemCommand(FileSystemKind kind, const std::string& label,
                                               const std::string& device);

}  // namespace halvaro::fs
