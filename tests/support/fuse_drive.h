#pragma once

#include <string>

namespace halvaro::test {

// The file systems of removable drives that tests stand up through FUSE
// (this kernel has no vfat or exfat driver).
enum class FuseFileSystem { Fat32, ExFat };

// "FAT32" or "exFAT".
const char* nameOf(FuseFileSystem kind);

// A removable drive of its own: a 64 MiB image in `folder` with a fresh file
// system of `kind`, mounted through FUSE at `folder`/mnt (FAT32 with
// fusefat, exFAT with exfat-fuse on a loop device). Everything is undone
// when the object goes, also after a failed assertion. Needs root; declare
// it after the folder's TempDir so it goes first.
class FuseDrive {
public:
    FuseDrive(const std::string& folder, FuseFileSystem kind);
    ~FuseDrive();
    FuseDrive(const FuseDrive&) = delete;
    FuseDrive& operator=(const FuseDrive&) = delete;

    // Empty when the drive is ready, else why not (the test skips with it).
    const std::string& error() const { return m_error; }
    const std::string& mountPoint() const { return m_mountPoint; }

private:
    std::string m_image;
    std::string m_mountPoint;
    std::string m_device;  // the loop device of exFAT
    std::string m_error;
};

}  // namespace halvaro::test
