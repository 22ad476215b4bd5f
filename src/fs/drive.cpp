/*
 * Parses the text of Linux's mountinfo, finds the mount that holds a path, and keeps the names and
 * label rules of the file system kinds. Each line is split into fields before the octal escapes
 * are decoded, so that an escaped blank in a folder name does not split it. The questions about
 * paths rest on mountPointHolds, which compares whole path components. They work on the text alone
 * and follow no links.
 */
#include "fs/drive.h"

#include <cstddef>

namespace halvaro::fs {

namespace {

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The blank-separated fields of one line.
std::vector<std::string_view> splitFields(std::string_view line) {
    // Blanks in a row or at the ends add no field: " a  b" gives two. The views point into `line`
    // and must not outlive its text.
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t end = line.find(' ', pos);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > pos) fields.push_back(line.substr(pos, stop - pos));
        pos = stop + 1;
    }
    return fields;
}

// Both sides of the colon need digits: "8:1" gives 8 and 1, while "8:" and ":1" fail. On failure
// `major` may already be set, so the caller has to drop the entry.
bool parseDeviceNumber(std::string_view text, unsigned& major, unsigned& minor) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    auto number = [](std::string_view digits, unsigned& out) {
        unsigned value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        out = value;
        return true;
    };
    return number(text.substr(0, colon), major) && number(text.substr(colon + 1), minor);
}

// Number of UTF-16 code units of UTF-8 text (a four-byte sequence takes two).
std::size_t utf16Length(std::string_view text) {
    // A character of four bytes adds 2 at its lead byte and nothing for the other three, while "ü"
    // adds 1.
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

}  // namespace

std::string decodeMountInfoField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. The bound keeps all three digits inside
        // the field; a backslash without three octal digits is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
            isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::vector<std::string_view> fields = splitFields(text.substr(pos, end - pos));
        pos = end + 1;

        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        // The number of optional fields varies, so the separator is searched from index 6 on. Type
        // and source must follow it: with the dash at 6 a line needs at least 9 fields. The check
        // also rejects lines without a separator and guarantees that fields[2] to fields[5] exist.
        if (dash + 2 >= fields.size()) continue;
        MountEntry entry;
        if (!parseDeviceNumber(fields[2], entry.major, entry.minor)) continue;
        entry.root = decodeMountInfoField(fields[3]);
        entry.mountPoint = decodeMountInfoField(fields[4]);
        entry.options = decodeMountInfoField(fields[5]);
        entry.fileSystem = decodeMountInfoField(fields[dash + 1]);
        entry.source = decodeMountInfoField(fields[dash + 2]);
        if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') continue;
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

bool mountPointHolds(std::string_view mountPoint, std::string_view path) {
    if (mountPoint == "/") return !path.empty() && path.front() == '/';
    // "/mnt/usb" holds "/mnt/usb" and "/mnt/usb/a" but not "/mnt/usb2", where the prefix fits and
    // no slash follows. The root is treated above because its own slash is already part of the
    // prefix.
    if (mountPoint.empty() || !path.starts_with(mountPoint)) return false;
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

// The result points into `mounts`, so it is valid only while that vector stays unchanged; null
// means that no mount holds the path.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, std::string_view path) {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        // The longest mount point wins. Of two equal ones the later is taken, hence >=, since a
        // later mount on the same folder covers the earlier one.
        if (mountPointHolds(mount.mountPoint, path) &&
            (best == nullptr || mount.mountPoint.size() >= best->mountPoint.size())) {
            best = &mount;
        }
    }
    return best;
}

// A path below one of these folders counts as unplugged when its mount lies outside that folder.
// With only "/" mounted, "/media/usb/a" gives true; once "/media/usb" is mounted it gives false.
// The folders themselves give false.
bool onUnpluggedDrive(const std::vector<MountEntry>& mounts, std::string_view path) {
    for (const std::string_view base : {"/media", "/run/media", "/mnt"}) {
        if (path.size() == base.size() || !mountPointHolds(base, path)) continue;
        const MountEntry* holding = mountHolding(mounts, path);
        return holding == nullptr || !mountPointHolds(base, holding->mountPoint);
    }
    return false;
}

std::string_view mountTypeName(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::Fat32:
            return "vfat";
        case FileSystemKind::ExFat:
            return "exfat";
        case FileSystemKind::Ext4:
            return "ext4";
    }
    return "";
}

std::string_view displayName(FileSystemKind kind) {
    switch (kind) {
        case FileSystemKind::Fat32:
            return "FAT32";
        case FileSystemKind::ExFat:
            return "exFAT";
        case FileSystemKind::Ext4:
            return "ext4";
    }
    return "";
}

// Searches mountTypeName backwards, so a new kind is found only if it is in kAllFileSystemKinds
// and has a type name of its own.
std::optional<FileSystemKind> kindOfMountType(std::string_view type) {
    for (const FileSystemKind kind : kAllFileSystemKinds) {
        if (mountTypeName(kind) == type) return kind;
    }
    return std::nullopt;
}

// An empty result means that the label is accepted.
std::string labelProblem(FileSystemKind kind, std::string_view label) {
    if (hasControlCharacter(label)) return "Die Bezeichnung darf keine Steuerzeichen enthalten.";
    switch (kind) {
        case FileSystemKind::Fat32: {
            // FAT stores the label in a DOS code page: plain ASCII is what every system reads back.
            constexpr std::string_view kForbidden = "*?.,;:/\\|+=<>[]\"";
            // size() counts bytes, which equals characters for the labels that pass, as the loop
            // refuses bytes above 0x7E.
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
            // The limit is in bytes of UTF-8: eight "ü" fill it, and a ninth is refused.
            if (label.size() > 16) return "Eine ext4-Bezeichnung hat höchstens 16 Byte.";
            return {};
    }
    return {};
}

}  // namespace halvaro::fs
