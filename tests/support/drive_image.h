#pragma once

#include <string>
#include <vector>

#include "fs/file_system_kind.h"

namespace halvaro::test {

// A drive of the test's own: a 64 MiB image file `folder`/drive.img with a
// fresh file system of `kind`, labelled `label` unless that is empty, mounted
// at `folder`/mnt with `mountOptions` (none when empty). ext4 is mounted by
// the kernel from a loop device; this kernel has no vfat or exfat driver, so
// FAT32 goes through fusefat straight from the image and exFAT through
// exfat-fuse from a loop device. Everything is undone when the object goes,
// also after a failed assertion: every mount of the drive comes off (its own,
// the bind mounts made of it, and those of its loop device elsewhere, such as
// UDisks makes below /media), and the loop device is detached only while it
// is still backed by this image. Needs root; declare it after the folder's
// TempDir so it goes first.
class DriveImage {
public:
    DriveImage(const std::string& folder, fs::FileSystemKind kind, const std::string& label = {},
               const std::string& mountOptions = {});
    ~DriveImage();
    DriveImage(const DriveImage&) = delete;
    DriveImage& operator=(const DriveImage&) = delete;

    // Empty when the drive is ready, else what failed (a test skips or fails with it).
    const std::string& error() const { return m_error; }

    // The loop device; empty for FAT32, which needs none.
    const std::string& device() const { return m_device; }
    const std::string& mountPoint() const { return m_mountPoint; }

    // True when `device` is this drive's loop device and is still backed by
    // its image in its folder: the check made before anything formats or
    // detaches it.
    bool isOwnDevice(const std::string& device) const;

    // Shows the drive a second time at `path` (a bind mount), undone with the drive.
    bool bindMountAt(const std::string& path);

    // Takes the drive's mount off, leaving its image as it is, and mounts it
    // again as it was made; false when that failed.
    bool takeOff();
    bool mountAgain();

private:
    fs::FileSystemKind m_kind;
    std::string m_mountOptions;
    std::string m_folder;
    std::string m_image;
    std::string m_device;
    std::string m_mountPoint;
    std::vector<std::string> m_bindMounts;
    std::string m_error;
};

// Makes `path` an empty (sparse) file of a drive image's size, replacing what
// was there. Empty when it worked, else why not.
std::string makeDriveImageFile(const std::string& path);

// Takes every mount at `mountPoint` off, lazily when a busy one will not go.
void takeOffMountsAt(const std::string& mountPoint);

// The UUID of the file system on `device`, read from the device itself.
std::string fileSystemUuid(const std::string& device);

// The type of the file system on `device` ("ext4", "vfat", ...), read from the device itself.
std::string fileSystemType(const std::string& device);

// The device mounted at exactly `mountPoint` (the top one), empty when none is.
std::string deviceMountedAt(const std::string& mountPoint);

// The per-mount options of the top mount at `mountPoint`, empty when none is.
std::string optionsMountedAt(const std::string& mountPoint);

}  // namespace halvaro::test
