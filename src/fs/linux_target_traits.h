#pragma once

#include <string>

#include "fs/file_system.h"

namespace halvaro::fs {

// The families of file system whose rules a backup must follow.
enum class FileSystemFamily { Fat, ExFat, Other };

// What holds a path: its mount and the family of its file system.
struct MountKind {
    std::string mountPoint;  // empty when no mount holds the path
    FileSystemFamily family = FileSystemFamily::Other;
    // Served by a program in user space (FUSE), whose behaviour may differ
    // from the kernel's own drivers.
    bool userSpace = false;
};

// The mount holding the absolute path `path` and its family: from the mount
// table; for a FUSE mount of a block device, from the device itself (blkid).
MountKind mountKindOf(const std::string& path);

// The Linux form of FileSystem::targetTraits: the family's rules, and whether
// the folder's file system folds case, found with a probe file.
TargetTraits targetTraitsOf(const std::string& folder);

}  // namespace halvaro::fs
