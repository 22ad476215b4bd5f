/*
 * Turns the text of the kernel's mount table into entries and answers from them which mount holds
 * a path and whether a block device is in use. Text goes from currentMounts through
 * parseMountInfo, which splits each line into fields before decoding them. The path questions work
 * on a list the caller supplies and compare text alone, while blockDeviceMounted reads the table
 * anew on each call. Nothing is kept between calls.
 */
#include "fs/linux_mount_table.h"

#include <cstddef>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utility>

namespace halvaro::fs {

namespace {

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The blank-separated fields of one line.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t end = line.find(' ', pos);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        // Blanks in a row give no empty field. The fields are views into `line`, so its text must
        // outlive them.
        if (stop > pos) fields.push_back(line.substr(pos, stop - pos));
        pos = stop + 1;
    }
    return fields;
}

// "8:17" gives 8 and 17; a side that is empty or holds a non-digit fails. `major` may already be
// set when `minor` fails, so the outputs count only on true.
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

}  // namespace

std::string decodeMountInfoField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands. "\040" gives 0 *
        // 64 + 4 * 8 + 0 = 32, a blank.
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
        // The optional fields vary in number, so type and source are found from the "-". Without
        // one, `dash` ends at or past the field count and the line is skipped; this check also
        // guarantees that fields 2 to 5 exist.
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

std::vector<MountEntry> currentMounts() {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    std::ostringstream text;
    // If the table cannot be opened, the text stays empty and the result is an empty list, not an
    // error.
    text << in.rdbuf();
    return parseMountInfo(text.str());
}

std::uint64_t deviceNumberOf(const MountEntry& mount) { return makedev(mount.major, mount.minor); }

bool mountPointHolds(std::string_view mountPoint, std::string_view path) {
    // The root needs its own case: for "/home" the general test below would look for a slash at
    // index 1 and find 'h'.
    if (mountPoint == "/") return !path.empty() && path.front() == '/';
    if (mountPoint.empty() || !path.starts_with(mountPoint)) return false;
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, std::string_view path) {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        if (mountPointHolds(mount.mountPoint, path) &&
            (best == nullptr || mount.mountPoint.size() >= best->mountPoint.size())) {
            best = &mount;
        }
    }
    return best;
}

bool onUnpluggedDrive(const std::vector<MountEntry>& mounts, std::string_view path) {
    for (const std::string_view base : {"/media", "/run/media", "/mnt"}) {
        if (path.size() == base.size() || !mountPointHolds(base, path)) continue;
        const MountEntry* holding = mountHolding(mounts, path);
        // With only "/" mounted, "/mnt/usb/a" is held by "/", which is not below "/mnt": true.
        // With "/mnt/usb" mounted: false.
        return holding == nullptr || !mountPointHolds(base, holding->mountPoint);
    }
    return false;
}

std::uint64_t blockDeviceOf(const std::string& source) {
    struct stat st {};
    if (source.empty() || source.front() != '/' || ::stat(source.c_str(), &st) != 0) return 0;
    return S_ISBLK(st.st_mode) ? st.st_rdev : 0;
}

bool blockDeviceMounted(std::uint64_t deviceNumber) {
    for (const MountEntry& mount : currentMounts()) {
        // Some file systems, such as btrfs, report a device number that is not their block
        // device's, so the source is compared too. A `deviceNumber` of 0 would match any source
        // that names no block device.
        if (deviceNumberOf(mount) == deviceNumber || blockDeviceOf(mount.source) == deviceNumber) {
            return true;
        }
    }
    return false;
}

}  // namespace halvaro::fs
