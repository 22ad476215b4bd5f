#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/drive.h"

namespace halvaro::fs {

// The mount table of this process as it stands now.
std::vector<MountEntry> currentMounts();

// The number of the block device that mount source `source` names, or 0 when
// it names none (tmpfs, a network share, ...).
std::uint64_t blockDeviceOf(const std::string& source);

// True when some mount uses block device `deviceNumber`, by its file system or by its source.
bool blockDeviceMounted(std::uint64_t deviceNumber);

}  // namespace halvaro::fs
