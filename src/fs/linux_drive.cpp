#include "fs/linux_drive.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "fs/drive.h"
#include "fs/linux_mount_table.h"
#include "fs/linux_program_file.h"
#include "fs/posix_drive_process.h"

namespace halvaro::fs {

namespace {

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// `path` with links and "..", "." resolved; empty when it does not exist.
std::string resolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return {};
    return buffer;
}

// The size of block device `number` in bytes, 0 when unknown.
std::uint64_t blockDeviceSize(std::uint64_t number) {
    const std::string sectors = readTextFile("/sys/dev/block/" + std::to_string(major(number)) +
                                             ":" + std::to_string(minor(number)) + "/size");
    return std::strtoull(sectors.c_str(), nullptr, 10) * 512;  // the kernel counts 512-byte units
}

std::string readLabel(const std::string& device, std::uint64_t deviceNumber) {
    // -p reads the device itself, not blkid's cache, which may be older than the last format.
    ToolResult tool = runSystemTool({"blkid", "-p", "-s", "LABEL", "-o", "value", device});
    if (!tool.succeeded()) return labelFromLinks("/dev/disk/by-label", deviceNumber);
    while (!tool.output.empty() && tool.output.back() == '\n') tool.output.pop_back();
    return tool.output;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A link name of udev with its "\xNN" escapes turned back into bytes.
std::string decodeLinkName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i, 2) == "\\x" && i + 3 < name.size() && hexValue(name[i + 2]) >= 0 &&
            hexValue(name[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexValue(name[i + 2]) * 16 + hexValue(name[i + 3])));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

// The mount that really shows `path`: of the mounts of the file system
// `fileSystemNumber`, the one with the longest mount point above `path`
// (the later of equal ones). A covered mount never matches, as its number differs.
const MountEntry* mountShowing(const std::vector<MountEntry>& mounts, const std::string& path,
                               std::uint64_t fileSystemNumber) {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        if (deviceNumberOf(mount) == fileSystemNumber && mountPointHolds(mount.mountPoint, path) &&
            (best == nullptr || mount.mountPoint.size() >= best->mountPoint.size())) {
            best = &mount;
        }
    }
    return best;
}

// The nearest folder from `path` upwards that exists; "/" at the latest.
std::string nearestExisting(std::string path) {
    struct stat st {};
    while (path.size() > 1 && ::stat(path.c_str(), &st) != 0) {
        const std::size_t slash = path.find_last_of('/', path.size() - 2);
        if (slash == std::string::npos) return ".";  // a relative path ends at the current folder
        path.erase(slash == 0 ? 1 : slash);
    }
    return path;
}

// Absolute `path` with links, "." and ".." resolved as far as it exists; the
// missing rest follows, "." and ".." in it taken as folder creation takes them.
std::string resolvedAsFarAsItExists(const std::string& path) {
    const std::string existing = nearestExisting(path);
    std::string resolved = resolvedPath(existing);
    if (resolved.empty()) return path;
    std::string_view rest = std::string_view(path).substr(existing.size());
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('/'), rest.size());
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            resolved.erase(std::max<std::size_t>(resolved.find_last_of('/'), 1));
        } else {
            if (resolved.back() != '/') resolved += '/';
            resolved += part;
        }
    }
    return resolved;
}

}  // namespace

std::string labelFromLinks(const std::string& folder, std::uint64_t deviceNumber) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return {};
    std::string label;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        const std::string link = folder + "/" + entry->d_name;
        if (entry->d_name[0] != '.' && ::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
            st.st_rdev == deviceNumber) {
            label = decodeLinkName(entry->d_name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

bool targetOnUnpluggedDrive(const std::string& absolutePath) {
    return onUnpluggedDrive(currentMounts(), resolvedAsFarAsItExists(absolutePath));
}

std::optional<DriveInfo> findDrive(const std::string& targetPath) {
    if (targetPath.empty() || targetPath.front() != '/') return std::nullopt;
    // Only the drive must be there: a format erases the target folder itself.
    const std::string existing = resolvedPath(nearestExisting(targetPath));
    struct stat st {};
    if (existing.empty() || ::stat(existing.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    const std::vector<MountEntry> mounts = currentMounts();
    const std::string folder = resolvedAsFarAsItExists(targetPath);
    // A drive that is not plugged in leaves its mount folder on another disk.
    if (onUnpluggedDrive(mounts, folder)) return std::nullopt;
    const MountEntry* mount = mountShowing(mounts, existing, st.st_dev);
    if (mount == nullptr) return std::nullopt;
    const std::uint64_t deviceNumber = blockDeviceOf(mount->source);
    if (deviceNumber == 0) return std::nullopt;

    DriveInfo drive;
    drive.folder = folder;
    drive.device = mount->source;
    drive.mountPoint = mount->mountPoint;
    drive.mountOptions = mount->options;
    drive.fileSystem = mount->fileSystem;
    drive.label = readLabel(drive.device, deviceNumber);
    drive.sizeBytes = blockDeviceSize(deviceNumber);
    drive.deviceNumber = deviceNumber;
    drive.fileSystemNumber = st.st_dev;
    for (const MountEntry& other : mounts) {
        if (&other == mount) continue;
        if (deviceNumberOf(other) == drive.fileSystemNumber ||
            blockDeviceOf(other.source) == deviceNumber) {
            drive.otherMountPoints.push_back(other.mountPoint);
        }
    }
    return drive;
}

std::vector<ProtectedPlace> systemProtectedPlaces() {
    // /boot and /var as well: without them the system no longer starts or runs.
    std::vector<ProtectedPlace> places = {{"/", "das Wurzelverzeichnis /"},
                                          {"/usr", "der Systemordner /usr"},
                                          {"/boot", "der Systemordner /boot"},
                                          {"/var", "der Systemordner /var"},
                                          {"/home", "der Ordner /home"}};
    // Both the environment's and the account's home folder, should they differ.
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        places.push_back({home, std::string("der Benutzerordner ") + home});
    }
    if (const passwd* account = ::getpwuid(::getuid());
        account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/') {
        places.push_back({account->pw_dir, std::string("der Benutzerordner ") + account->pw_dir});
    }
    // The running program file itself, not the folder of a link that started it.
    if (const std::string program = linuxProgramFile(); !program.empty()) {
        places.push_back({program, "das Programm " + program});
    }
    return places;
}

std::string refusalReason(const DriveInfo& drive, const std::vector<ProtectedPlace>& places) {
    const std::vector<MountEntry> mounts = currentMounts();
    for (const ProtectedPlace& place : places) {
        const std::string existing = resolvedPath(nearestExisting(place.path));
        struct stat st {};
        if (existing.empty() || ::stat(existing.c_str(), &st) != 0) continue;
        bool onDrive = st.st_dev == drive.fileSystemNumber;
        // Another file system (a btrfs subvolume, say) on the same block device counts too.
        if (const MountEntry* mount = mountShowing(mounts, existing, st.st_dev)) {
            onDrive = onDrive || blockDeviceOf(mount->source) == drive.deviceNumber;
        }
        if (onDrive) {
            return "Auf dem Laufwerk " + drive.device + " liegt " + place.description + ".";
        }
    }
    if (!drive.otherMountPoints.empty()) {
        return "Das Laufwerk " + drive.device + " ist außerdem unter " +
               drive.otherMountPoints.front() + " eingehängt.";
    }
    return {};
}

}  // namespace halvaro::fs
