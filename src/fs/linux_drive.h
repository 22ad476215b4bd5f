#pragma once

#include <cstdint>
#include <string>

#include "fs/file_system.h"

namespace halvaro::fs {

// The label of block device `deviceNumber` from the names of the links in
// `folder` (as udev keeps them in /dev/disk/by-label, "\x20" for a blank),
// for users who may not read the device itself; empty when no link leads to it.
std::string labelFromLinks(const std::string& folder, std::uint64_t deviceNumber);

// onUnpluggedDrive for `absolutePath` as it stands now: links resolved as far
// as it exists, against the current mount table.
bool targetOnUnpluggedDrive(const std::string& absolutePath);

// FileSystem::driveIdentity for `absolutePath` as it stands now: the mount
// showing the nearest folder of it that exists; the UUID read from the block
// device (or, for users who may not read it, from udev's links in
// /dev/disk/by-uuid).
DriveIdentity driveIdentityOf(const std::string& absolutePath);

}  // namespace halvaro::fs
