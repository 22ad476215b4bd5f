#include "fs/file_system_kind.h"

#include <cstddef>
#include <stdexcept>

namespace halvaro::fs {

namespace {

// Number of UTF-16 code units of UTF-8 text (a four-byte sequence takes two).
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;  // a lead byte starts a character
        if (byte >= 0xF0) ++units;
    }
    return units;
}

bool hasControlCharacter(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Each kind's names: in the mount table and as the user sees them.
struct KindNames {
    FileSystemKind kind;
    std::string_view mountType;
    std::string_view shown;
};

constexpr KindNames kKindNames[] = {{FileSystemKind::Fat32, "vfat", "FAT32"},
                                    {FileSystemKind::ExFat, "exfat", "exFAT"},
                                    {FileSystemKind::Ext4, "ext4", "ext4"}};

const KindNames& namesOf(FileSystemKind kind) {
    for (const KindNames& names : kKindNames) {
        if (names.kind == kind) return names;
    }
    throw std::invalid_argument("unknown file system kind");
}

}  // namespace

std::string_view mountTypeName(FileSystemKind kind) { return namesOf(kind).mountType; }

std::string_view displayName(FileSystemKind kind) { return namesOf(kind).shown; }

std::optional<FileSystemKind> kindOfMountType(std::string_view type) {
    for (const FileSystemKind kind : kAllFileSystemKinds) {
        if (mountTypeName(kind) == type) return kind;
    }
    return std::nullopt;
}

std::string labelProblem(FileSystemKind kind, std::string_view label) {
    if (hasControlCharacter(label)) return "Die Bezeichnung darf keine Steuerzeichen enthalten.";
    switch (kind) {
        case FileSystemKind::Fat32: {
            // FAT stores the label in a DOS code page: plain ASCII is what every system reads back.
            constexpr std::string_view kForbidden = "*?.,;:/\\|+=<>[]\"";
            bool plain = label.size() <= 11;
            for (const char c : label) {
                if (static_cast<unsigned char>(c) > 0x7E || kForbidden.find(c) != kForbidden.npos) {
                    plain = false;
                }
            }
            if (!plain) {
                return "Eine FAT32-Bezeichnung hat höchstens 11 Zeichen, ohne Umlaute und ohne "
                       "* ? . , ; : / \\ | + = < > [ ] \".";
            }
            return {};
        }
        case FileSystemKind::ExFat:
            // The label field holds 11 UTF-16 units.
            if (utf16Length(label) > 11) return "Eine exFAT-Bezeichnung hat höchstens 11 Zeichen.";
            return {};
        case FileSystemKind::Ext4:
            if (label.size() > 16) return "Eine ext4-Bezeichnung hat höchstens 16 Byte.";
            return {};
    }
    return {};
}

}  // namespace halvaro::fs
