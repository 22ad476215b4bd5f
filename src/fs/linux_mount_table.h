#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvaro::fs {

// One line of the kernel's mount table (/proc/self/mountinfo), escapes decoded.
struct MountEntry {
    unsigned major = 0;  // device number of the mounted file system
    unsigned minor = 0;
    std::string root;        // folder of the file system shown here ("/" unless a bind mount)
    std::string mountPoint;  // absolute
    std::string options;     // per-mount options, "rw,nosuid,relatime"
    std::string fileSystem;  // "ext4", "tmpfs", ...
    std::string source;      // "/dev/sdb1", "tmpfs", "server:/share", ...
};

// Parses mountinfo text; lines it cannot read are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// A mountinfo field with its octal escapes ("\040" for a blank, "\134" for a
// backslash, ...) turned back into their bytes.
std::string decodeMountInfoField(std::string_view field);

// The mount table of this process as it stands now.
std::vector<MountEntry> currentMounts();

// The number of the file system that `mount` shows (its st_dev).
std::uint64_t deviceNumberOf(const MountEntry& mount);

// True when folder `mountPoint` is the absolute `path` or one of its parents
// ("/mnt/usb" holds "/mnt/usb/a", not "/mnt/usbx").
bool mountPointHolds(std::string_view mountPoint, std::string_view path);

// The entry whose mount point holds the absolute, resolved `path`: the longest
// mount point that is `path` or one of its parent folders; of equal mount
// points the later, which covers the earlier. Null when none holds it.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, std::string_view path);
// The answer points into `mounts`, which must outlive it.
const MountEntry* mountHolding(std::vector<MountEntry>&& mounts, std::string_view path) = delete;

// True when absolute, resolved `path` lies below a folder where removable
// drives are mounted ("/media", "/run/media", "/mnt") and no mount of `mounts`
// at or below that folder holds it: the drive it names is not plugged in, and
// folders made there would land on the disk that holds the mount folder.
bool onUnpluggedDrive(const std::vector<MountEntry>& mounts, std::string_view path);

// The number of the block device that mount source `source` names, or 0 when
// it names none (tmpfs, a network share, ...).
std::uint64_t blockDeviceOf(const std::string& source);

// True when some mount uses block device `deviceNumber`, by its file system or by its source.
bool blockDeviceMounted(std::uint64_t deviceNumber);

}  // namespace halvaro::fs
