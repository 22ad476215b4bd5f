#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The file systems the format step can create.
enum class FileSystemKind { Fat32, ExFat, Ext4 };

inline constexpr FileSystemKind kAllFileSystemKinds[] = {
    FileSystemKind::Fat32, FileSystemKind::ExFat, FileSystemKind::Ext4};

// The type name of `kind` in the mount table: "vfat", "exfat", "ext4".
std::string_view mountTypeName(FileSystemKind kind);

// The name the user sees: "FAT32", "exFAT", "ext4".
std::string_view displayName(FileSystemKind kind);

// The kind whose mount table type is `type`; none for every other type.
std::optional<FileSystemKind> kindOfMountType(std::string_view type);

// Why `label` cannot name a new file system of `kind` (German, for the user);
// empty when it can. An empty label is allowed.
std::string labelProblem(FileSystemKind kind, std::string_view label);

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
// None when the path is relative, lies on a drive that is not plugged in
// (onUnpluggedDrive), its nearest existing part is no folder, or its mount has
// no block device (tmpfs, network shares, ...).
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

// Result codes of a format, as the system's format operation gives them.
inline constexpr int kFormatError = -1;
inline constexpr int kFormatCancelled = -2;
inline constexpr int kFormatImpossible = -3;

// The outcome of a format: `result` is one of the codes above, or on success
// the kind created (0 or more); `reason` says in German why it failed.
struct FormatOutcome {
    FormatOutcome() = default;
    FormatOutcome(int result_, std::string reason_, std::string mountPoint_ = {})
        : result(result_), reason(std::move(reason_)), mountPoint(std::move(mountPoint_)) {}

    int result = kFormatError;
    std::string reason;
    // After a completed format: where the drive is mounted now. A service may
    // mount it again at a place of its own choosing.
    std::string mountPoint;
    // The way taken does not know the drive at all (a service without udev):
    // nothing was done, another way may still work.
    bool driveUnknown = false;
};

// Formats `drive` with the system's own tools, without asking: unmounts it,
// creates a new file system of `kind` named `label` (owned by the calling
// user) and mounts it again at its mount point with its former options. The
// drive must have been checked with refusalReason first. -3 when this process
// may not write the device, -1 when a step fails (the drive is mounted again
// where that still works).
FormatOutcome formatDrive(const DriveInfo& drive, FileSystemKind kind, const std::string& label);

}  // namespace halvaro::fs
