#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvaro::fs {

// The drive that holds a folder: its mount and the block device behind it.
struct DriveInfo {
    std::string folder;        // the folder asked about, links resolved as far as it exists
    std::string device;        // block device node, "/dev/sdb1"
    std::string mountPoint;    // where the drive is mounted
    std::string mountOptions;  // per-mount options, to mount it there again
    std::string fileSystem;    // mount table type, "ext4", "vfat", ...
    std::string label;         // empty when it has none or it cannot be read
    std::uint64_t sizeBytes = 0;
    std::uint64_t deviceNumber = 0;             // the block device's number (st_rdev)
    std::uint64_t fileSystemNumber = 0;         // the mounted file system's number (st_dev)
    std::vector<std::string> otherMountPoints;  // further places the same file system shows
};

// Finds the drive that holds folder `targetPath`, by the nearest folder of the
// path that exists (the folder itself may be missing, erased by a format, say).
// None when the path is relative, lies on a drive that is not plugged in (a
// mount folder such as /media/USER/STICK without its drive), its nearest
// existing part is no folder, or its mount has no block device (tmpfs,
// network shares, ...).
std::optional<DriveInfo> findDrive(const std::string& targetPath);

// A folder whose file system must never be formatted, and how to name it to the user.
struct ProtectedPlace {
    std::string path;         // absolute
    std::string description;  // German, "der Programmordner /opt/halvaro"
};

// The places every format protects: "/", "/usr", "/boot", "/var", "/home", the
// user's home folder and the running program file.
std::vector<ProtectedPlace> systemProtectedPlaces();

// Why `drive` must not be formatted (German, for the user): it holds one of
// `places` (a place that does not exist counts by its nearest existing parent
// folder) or it shows at further places too. Empty when it may be formatted.
std::string refusalReason(const DriveInfo& drive, const std::vector<ProtectedPlace>& places);

}  // namespace halvaro::fs
