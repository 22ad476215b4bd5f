/*
 * Formats an image file and mounts it through a FUSE driver, with a loop device in between for
 * exFAT only. The constructor first makes sure of root and of both tools, so a machine without
 * them gives a clear m_error before anything is made. The destructor unmounts and then detaches,
 * using only what the constructor got as far as setting.
 */
#include "support/fuse_drive.h"

#include <filesystem>
#include <fstream>

#include "fs/linux_mount_table.h"
#include "fs/posix_drive_process.h"
#include "support/loop_drive.h"

namespace halvaro::test {

namespace stdfs = std::filesystem;

namespace {

// Compares the text exactly, so `mountPoint` must be spelled as the mount table has it; a path
// through a symbolic link would not match.
bool mounted(const std::string& mountPoint) {
    for (const fs::MountEntry& mount : fs::currentMounts()) {
        if (mount.mountPoint == mountPoint) return true;
    }
    return false;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

const char* nameOf(FuseFileSystem kind) {
    return kind == FuseFileSystem::Fat32 ? "FAT32" : "exFAT";
}

FuseDrive::FuseDrive(const std::string& folder, FuseFileSystem kind)
    : m_image(folder + "/drive.img"), m_mountPoint(folder + "/mnt") {
    if (!runsAsRoot()) {
        m_error = "needs root for FUSE mounts and loop devices";
        return;
    }
    const char* maker = kind == FuseFileSystem::Fat32 ? "mkfs.vfat" : "mkfs.exfat";
    const char* driver = kind == FuseFileSystem::Fat32 ? "fusefat" : "mount.exfat-fuse";
    for (const char* tool : {maker, driver}) {
        // `command -v` is built into the shell, so it has to go through sh; it exits with 0 only
        // when the tool is found.
        if (fs::runSystemTool({"sh", "-c", std::string("command -v ") + tool}).exitCode != 0) {
            m_error = std::string(tool) + " is not installed";
            return;
        }
    }
    { std::ofstream image(m_image, std::ios::binary); }
    std::error_code ec;
    stdfs::resize_file(m_image, 64u << 20, ec);
    stdfs::create_directories(m_mountPoint, ec);
    if (ec) {
        m_error = "cannot make the image: " + ec.message();
        return;
    }
    fs::ToolResult made;
    fs::ToolResult mount;
    if (kind == FuseFileSystem::Fat32) {
        made = fs::runSystemTool({maker, "-F", "32", m_image});
        if (made.succeeded())
            mount = fs::runSystemTool({driver, "-o", "rw+", m_image, m_mountPoint});
    } else {
        // The maker works on the plain image before the loop device is attached, so the driver
        // meets a finished file system on it.
        made = fs::runSystemTool({maker, m_image});
        const fs::ToolResult attach = fs::runSystemTool({"losetup", "--find", "--show", m_image});
        if (!attach.succeeded()) {
            m_error = "losetup: " + attach.message();
            return;
        }
        // Set even when the maker failed, so that the destructor detaches the device in that case
        // too.
        m_device = trimmed(attach.output);
        if (made.succeeded()) mount = fs::runSystemTool({driver, m_device, m_mountPoint});
    }
    // The maker comes first: when it failed, no mount was run and `mount` is still a default
    // result with nothing to tell.
    if (!made.succeeded()) {
        m_error = std::string(maker) + ": " + made.message();
    } else if (!mount.succeeded() || !mounted(m_mountPoint)) {
        m_error = std::string(driver) + ": " + mount.message();
    }
}

FuseDrive::~FuseDrive() {
    // Reads the table anew for each try and gives up after 8, so a mount that will not go cannot
    // hang the test.
    for (int attempt = 0; attempt < 8 && mounted(m_mountPoint); ++attempt) {
        if (!fs::runSystemTool({"umount", m_mountPoint}).succeeded()) {
            fs::runSystemTool({"umount", "-l", m_mountPoint});
        }
    }
    // Comes after the unmount, since a mounted device is still in use. It is skipped for FAT32,
    // where m_device stays empty.
    if (!m_device.empty()) fs::runSystemTool({"losetup", "--detach", m_device});
}

}  // namespace halvaro::test
