#pragma once

#include <memory>
#include <string>

#include "fs/file_system.h"
#include "fs/posix_temporaries_record.h"

namespace halvaro::fs {

// The Linux form of FileSystem::openTargetRoot: folders below the root are
// opened without following a link and without leaving the root (openat2).
// `temporaries` (may be null, else must outlive the root) and
// `useUnnamedFiles` as for createLinuxNewFile.
Error openLinuxTargetRoot(const std::string& folder, std::unique_ptr<TargetRoot>& out,
                          TemporariesRecord* temporaries = nullptr, bool useUnnamedFiles = true);

}  // namespace halvaro::fs
