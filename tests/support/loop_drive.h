#pragma once

#include <string>
#include <vector>

namespace halvaro::test {

// True when this process runs as root, which loop devices and mounts need.
bool runsAsRoot();

// A drive of its own for tests that format: a 64 MiB image file in `folder`,
// attached as a loop device, with an ext4 file system labelled `label`,
// mounted at `folder`/mnt. Everything is undone when the object goes (also
// after a failed assertion): every mount of the device is taken off and the
// loop device detached. Declare it after the folder's TempDir so it goes first.
class LoopDrive {
public:
    LoopDrive(const std::string& folder, const std::string& label,
              const std::string& mountOptions = {});
    ~LoopDrive();
    LoopDrive(const LoopDrive&) = delete;
    LoopDrive& operator=(const LoopDrive&) = delete;

    // Empty when the drive is ready, else what failed.
    const std::string& error() const { return m_error; }

    const std::string& device() const { return m_device; }
    const std::string& image() const { return m_image; }
    const std::string& mountPoint() const { return m_mountPoint; }

    // True when `device` is this object's loop device and is backed by its
    // image in its folder: the check a test makes before it formats anything.
    bool isOwnDevice(const std::string& device) const;

    // Shows the drive a second time at `path` (a bind mount), undone with the drive.
    bool bindMountAt(const std::string& path);

private:
    std::string m_folder;
    std::string m_image;
    std::string m_device;
    std::string m_mountPoint;
    std::vector<std::string> m_bindMounts;
    std::string m_error;
};

// The UUID of the file system on `device`, read from the device itself.
std::string fileSystemUuid(const std::string& device);

// The type of the file system on `device` ("ext4", "vfat", ...), read from the device itself.
std::string fileSystemType(const std::string& device);

// The device mounted at exactly `mountPoint` (the top one), empty when none is.
std::string deviceMountedAt(const std::string& mountPoint);

// The per-mount options of the top mount at `mountPoint`, empty when none is.
std::string optionsMountedAt(const std::string& mountPoint);

// The names in folder `path`, sorted.
std::vector<std::string> folderNames(const std::string& path);

}  // namespace halvaro::test
