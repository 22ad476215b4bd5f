/*
 * Builds a throwaway ext4 drive from an image file by running losetup, mkfs.ext4 and mount in that
 * order, since each step needs what the one before it made. The constructor returns at the first
 * step it finds failed and leaves the reason in m_error. The destructor then undoes whatever
 * exists, mounts before the loop device. Questions about a mount point are answered from
 * fs::currentMounts().
 */
#include "support/loop_drive.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fs/linux_mount_table.h"
#include "fs/posix_drive_process.h"

namespace halvaro::test {

namespace stdfs = std::filesystem;

namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string probe(const std::string& device, const std::string& tag) {
    // With -p blkid probes the device itself and not its cache, so a file system made a moment ago
    // is seen. A tool that fails, as for a tag the device lacks, gives an empty string.
    const fs::ToolResult tool =
        fs::runSystemTool({"blkid", "-p", "-s", tag, "-o", "value", device});
    return tool.succeeded() ? trimmed(tool.output) : std::string();
}

const fs::MountEntry* topMountAt(const std::vector<fs::MountEntry>& mounts,
                                 const std::string& mountPoint) {
    // Later entries cover earlier ones at the same place, so the last match wins. The result
    // points into `mounts`, so the caller must keep that vector alive while using it.
    const fs::MountEntry* top = nullptr;
    for (const fs::MountEntry& mount : mounts) {
        if (mount.mountPoint == mountPoint) top = &mount;
    }
    return top;
}

// Takes every mount off `mountPoint`, lazily when a busy one will not go.
void unmountAll(const std::string& mountPoint) {
    // Mounts can be stacked on one folder and a round takes off one layer, so the table is asked
    // for again each time. The limit of eight ends the loop when a mount will not go at all.
    for (int attempt = 0; attempt < 8 && topMountAt(fs::currentMounts(), mountPoint); ++attempt) {
        if (!fs::runSystemTool({"umount", mountPoint}).succeeded()) {
            fs::runSystemTool({"umount", "-l", mountPoint});
        }
    }
}

}  // namespace

bool runsAsRoot() { return ::geteuid() == 0; }

LoopDrive::LoopDrive(const std::string& folder, const std::string& label,
                     const std::string& mountOptions)
    : m_folder(folder), m_image(folder + "/drive.img"), m_mountPoint(folder + "/mnt") {
    if (!runsAsRoot()) {
        m_error = "needs root for loop devices and mounts";
        return;
    }
    { std::ofstream image(m_image, std::ios::binary); }
    std::error_code ec;
    stdfs::resize_file(m_image, 64u << 20, ec);
    stdfs::create_directories(m_mountPoint, ec);
    if (ec) {
        m_error = "cannot make the image: " + ec.message();
        return;
    }
    const fs::ToolResult attach = fs::runSystemTool({"losetup", "--find", "--show", m_image});
    if (!attach.succeeded()) {
        m_error = "losetup: " + attach.message();
        return;
    }
    // Kept before formatting, so the destructor detaches the device even when mkfs.ext4 or mount
    // fails.
    m_device = trimmed(attach.output);
    const fs::ToolResult make = fs::runSystemTool({"mkfs.ext4", "-q", "-L", label, m_device});
    if (!make.succeeded()) {
        m_error = "mkfs.ext4: " + make.message();
        return;
    }
    std::vector<std::string> mount = {"mount", "-t", "ext4"};
    if (!mountOptions.empty()) mount.insert(mount.end(), {"-o", mountOptions});
    mount.insert(mount.end(), {m_device, m_mountPoint});
    if (const fs::ToolResult mounted = fs::runSystemTool(mount); !mounted.succeeded()) {
        m_error = "mount: " + mounted.message();
    }
}

LoopDrive::~LoopDrive() {
    for (const std::string& path : m_bindMounts) unmountAll(path);
    unmountAll(m_mountPoint);
    if (isOwnDevice(m_device)) fs::runSystemTool({"losetup", "--detach", m_device});
}

bool LoopDrive::isOwnDevice(const std::string& device) const {
    if (device.empty() || device != m_device || !device.starts_with("/dev/loop")) return false;
    // Dropping the five characters of "/dev/" turns /dev/loop7 into loop7, whose backing file the
    // kernel names in /sys/block/loop7/loop/backing_file.
    std::ifstream in("/sys/block/" + device.substr(5) + "/loop/backing_file");
    std::string backing;
    std::getline(in, backing);
    std::error_code ec;
    return !backing.empty() && stdfs::equivalent(backing, m_image, ec) &&
           stdfs::canonical(backing, ec).parent_path() == stdfs::canonical(m_folder, ec);
}

bool LoopDrive::bindMountAt(const std::string& path) {
    std::error_code ec;
    stdfs::create_directories(path, ec);
    // Noted before the mount is tried; unmountAll does nothing at a path where nothing is mounted.
    m_bindMounts.push_back(path);
    return fs::runSystemTool({"mount", "--bind", m_mountPoint, path}).succeeded();
}

std::string fileSystemUuid(const std::string& device) { return probe(device, "UUID"); }

std::string fileSystemType(const std::string& device) { return probe(device, "TYPE"); }

std::string deviceMountedAt(const std::string& mountPoint) {
    const std::vector<fs::MountEntry> mounts = fs::currentMounts();
    const fs::MountEntry* top = topMountAt(mounts, mountPoint);
    return top ? top->source : std::string();
}

std::string optionsMountedAt(const std::string& mountPoint) {
    const std::vector<fs::MountEntry> mounts = fs::currentMounts();
    const fs::MountEntry* top = topMountAt(mounts, mountPoint);
    return top ? top->options : std::string();
}

std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : stdfs::directory_iterator(path, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace halvaro::test
