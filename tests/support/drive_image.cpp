/*
 * Builds a file system inside an image file, mounts it and later takes it apart, running each
 * outside tool through fs::runSystemTool. The constructor goes in stages: image file, loop device
 * where one is needed, format, mount, and a look in the mount table. The first stage that fails
 * leaves its text in m_error and ends the rest. The destructor works from whatever members were
 * filled by then, so a half-made drive is cleaned up the same way as a finished one. The free
 * functions at the end ask blkid about a device and the mount table about a mount point.
 */
#include "support/drive_image.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fs/linux_drive_format.h"
#include "fs/linux_mount_table.h"
#include "fs/posix_drive_process.h"
#include "support/without_access_override.h"

namespace halvaro::test {

namespace stdfs = std::filesystem;

namespace {

// 64 * 1,048,576 = 67,108,864 bytes, which still fits the 32-bit unsigned shift before it is
// widened.
constexpr std::uintmax_t kImageBytes = 64u << 20;

// Tools end their output with a newline: "/dev/loop3\n" has to become "/dev/loop3" before it can
// serve as a device name in the next command.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string probe(const std::string& device, const std::string& tag) {
    // With -p blkid probes the device itself instead of answering from its cache, so a device
    // formatted a moment ago does not show its former values.
    const fs::ToolResult tool =
        fs::runSystemTool({"blkid", "-p", "-s", tag, "-o", "value", device});
    // A failed run and a tag that is not there both come out as an empty string; callers cannot
    // tell them apart.
    return tool.succeeded() ? trimmed(tool.output) : std::string();
}

// The result points into `mounts`, so the vector must outlive it; a temporary list is good only
// for a null test within the same expression.
const fs::MountEntry* topMountAt(const std::vector<fs::MountEntry>& mounts,
                                 const std::string& mountPoint) {
    const fs::MountEntry* top = nullptr;
    for (const fs::MountEntry& mount : mounts) {
        // The search goes on after a match: the table lists mounts in the order they were made, so
        // of two at the same place the later one covers the earlier.
        if (mount.mountPoint == mountPoint) top = &mount;
    }
    return top;
}

// The command that mounts `drive` (the image or its loop device) at `mountPoint`.
std::vector<std::string> mountCommand(fs::FileSystemKind kind, const std::string& drive,
                                      const std::string& mountPoint, const std::string& options) {
    std::vector<std::string> argv;
    switch (kind) {
        case fs::FileSystemKind::Fat32:
            // rw+: fusefat mounts read-only without it.
            return {"fusefat", "-o", options.empty() ? "rw+" : "rw+," + options, drive, mountPoint};
        case fs::FileSystemKind::ExFat:
            argv = {"mount.exfat-fuse"};
            break;
        case fs::FileSystemKind::Ext4:
            argv = {"mount", "-t", "ext4"};
            break;
    }
    // FAT32 has returned by now because its options must join rw+ in a single -o: "uid=1000"
    // becomes "rw+,uid=1000". The other kinds get an -o only when there are options to give.
    if (!options.empty()) argv.insert(argv.end(), {"-o", options});
    argv.insert(argv.end(), {drive, mountPoint});
    return argv;
}

// Runs one step of making a drive; false with `error` set when it failed.
bool runStep(const std::vector<std::string>& argv, std::string& error) {
    const fs::ToolResult tool = fs::runSystemTool(argv);
    if (tool.succeeded()) return true;
    // ENOENT from the start itself means the program was not found, which a test can report as a
    // missing tool instead of a failed one.
    error =
        argv.front() + (tool.startError == ENOENT ? " is not installed" : ": " + tool.message());
    return false;
}

}  // namespace

DriveImage::DriveImage(const std::string& folder, fs::FileSystemKind kind, const std::string& label,
                       const std::string& mountOptions)
    : m_kind(kind),
      m_mountOptions(mountOptions),
      m_folder(folder),
      m_image(folder + "/drive.img"),
      m_mountPoint(folder + "/mnt") {
    if (!runsAsRoot()) {
        m_error = "needs root for loop devices and mounts";
        return;
    }
    m_error = makeDriveImageFile(m_image);
    std::error_code ec;
    stdfs::create_directories(m_mountPoint, ec);
    // A failure of the image file is kept; the folder's error is stored only when there is none
    // before it.
    if (m_error.empty() && ec) m_error = "cannot make " + m_mountPoint + ": " + ec.message();
    if (!m_error.empty()) return;
    // fusefat reads the image itself; the kernel and exfat-fuse need a block device.
    if (kind != fs::FileSystemKind::Fat32) {
        const fs::ToolResult attach = fs::runSystemTool({"losetup", "--find", "--show", m_image});
        if (!attach.succeeded()) {
            m_error = "losetup: " + attach.message();
            return;
        }
        // Stored before the format is tried, so the destructor detaches the device even when a
        // later stage fails.
        m_device = trimmed(attach.output);
    }
    // The order of the || matters: the mount is tried only after the format worked, and whichever
    // step fails has already written m_error.
    if (!runStep(fs::makeFileSystemCommand(kind, label, m_device.empty() ? m_image : m_device),
                 m_error) ||
        !mountAgain()) {
        return;
    }
    // A mount command that reports success is not enough; the mount must also show up in the
    // table.
    if (topMountAt(fs::currentMounts(), m_mountPoint) == nullptr) {
        m_error = "nothing is mounted at " + m_mountPoint;
    }
}

DriveImage::~DriveImage() {
    // The bind mounts hold the same file system, and the loop device stays busy until the last of
    // its mounts is gone, so all of them go before the detach.
    for (const std::string& path : m_bindMounts) takeOffMountsAt(path);
    takeOffMountsAt(m_mountPoint);
    // Loop numbers are reused, so the device is touched only while it is still this drive's. FAT32
    // ends here too, as its m_device is empty.
    if (!isOwnDevice(m_device)) return;
    // Mounted again elsewhere meanwhile, as UDisks does after a format.
    for (const fs::MountEntry& mount : fs::currentMounts()) {
        if (mount.source == m_device) takeOffMountsAt(mount.mountPoint);
    }
    // Detaching can be put off by the kernel while the device is open, hence the wait below: at
    // most 500 rounds of 10 ms, about 5 seconds.
    fs::runSystemTool({"losetup", "--detach", m_device});
    // A device still open elsewhere (a probe by udev or blkid of a test beside
    // this one) is let go only when that closes it: the next test must not meet it.
    for (int tries = 0; tries < 500 && isOwnDevice(m_device); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool DriveImage::isOwnDevice(const std::string& device) const {
    if (device.empty() || device != m_device || !device.starts_with("/dev/loop")) return false;
    // substr(5) drops "/dev/": "/dev/loop3" leads to /sys/block/loop3/loop/backing_file. On a
    // detached device that file is missing and `backing` stays empty.
    std::ifstream in("/sys/block/" + device.substr(5) + "/loop/backing_file");
    std::string backing;
    std::getline(in, backing);
    std::error_code ec;
    return !backing.empty() && stdfs::equivalent(backing, m_image, ec) &&
           stdfs::canonical(backing, ec).parent_path() == stdfs::canonical(m_folder, ec);
}

bool DriveImage::bindMountAt(const std::string& path) {
    std::error_code ec;
    stdfs::create_directories(path, ec);
    // Noted before the mount is tried; a path where nothing got mounted costs the destructor only
    // one look at the table.
    m_bindMounts.push_back(path);
    return fs::runSystemTool({"mount", "--bind", m_mountPoint, path}).succeeded();
}

// The loop device stays attached, so mountAgain finds the same m_device.
bool DriveImage::takeOff() { return fs::runSystemTool({"umount", m_mountPoint}).succeeded(); }

bool DriveImage::mountAgain() {
    const std::string& drive = m_device.empty() ? m_image : m_device;
    return runStep(mountCommand(m_kind, drive, m_mountPoint, m_mountOptions), m_error);
}

std::string makeDriveImageFile(const std::string& path) {
    { std::ofstream image(path, std::ios::binary | std::ios::trunc); }
    std::error_code ec;
    stdfs::resize_file(path, kImageBytes, ec);
    return ec ? "cannot make the image " + path + ": " + ec.message() : std::string();
}

void takeOffMountsAt(const std::string& mountPoint) {
    // One umount removes only the top mount, so the table is read anew each round: two stacked
    // mounts take two rounds. The limit of 8 ends the loop when a mount will not go.
    for (int attempt = 0; attempt < 8 && topMountAt(fs::currentMounts(), mountPoint); ++attempt) {
        if (!fs::runSystemTool({"umount", mountPoint}).succeeded()) {
            fs::runSystemTool({"umount", "-l", mountPoint});
        }
    }
}

std::string fileSystemUuid(const std::string& device) { return probe(device, "UUID"); }

std::string fileSystemType(const std::string& device) { return probe(device, "TYPE"); }

std::string deviceMountedAt(const std::string& mountPoint) {
    // Kept in a local because `top` points into it until the string is copied out.
    const std::vector<fs::MountEntry> mounts = fs::currentMounts();
    const fs::MountEntry* top = topMountAt(mounts, mountPoint);
    return top ? top->source : std::string();
}

std::string optionsMountedAt(const std::string& mountPoint) {
    const std::vector<fs::MountEntry> mounts = fs::currentMounts();
    const fs::MountEntry* top = topMountAt(mounts, mountPoint);
    return top ? top->options : std::string();
}

}  // namespace halvaro::test
