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

// The label of block device `deviceNumber` from the names of the links in
// `folder` (as udev keeps them in /dev/disk/by-label, "\x20" for a blank),
// for users who may not read the device itself; empty when no link leads to it.
std::string labelFromLinks(const std::string& folder, std::uint64_t deviceNumber);

// onUnpluggedDrive for `absolutePath` as it stands now: links resolved as far
// as it exists, against the current mount table.
bool targetOnUnpluggedDrive(const std::string& absolutePath);

}  // namespace halvaro::fs
