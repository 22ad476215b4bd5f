#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvaro::fs {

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

}  // namespace halvaro::fs
