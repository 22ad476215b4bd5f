#include "fs/linux_target_traits.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/linux_mount_table.h"
#include "fs/posix_drive_process.h"
#include "fs/posix_fd.h"
#include "fs/posix_own_temporaries.h"

namespace halvaro::fs {

namespace {

FileSystemFamily familyOfType(const std::string& type) {
    if (type == "vfat" || type == "msdos" || type == "fat" || type == "fuse.fusefat") {
        return FileSystemFamily::Fat;
    }
    if (type == "exfat" || type == "fuse.exfat" || type == "fuse.exfat-fuse") {
        return FileSystemFamily::ExFat;
    }
    return FileSystemFamily::Other;
}

// The type of the file system on block device `device` as the device says; empty when
// it cannot be read.
std::string typeOnDevice(const std::string& device) {
    ToolResult tool = runSystemTool({"blkid", "-p", "-s", "TYPE", "-o", "value", device});
    if (!tool.succeeded()) return {};
    while (!tool.output.empty() && tool.output.back() == '\n') tool.output.pop_back();
    return tool.output;
}

// Whether the file system of `folder` takes a name in capitals for the same
// name in small letters: a probe file is made under a small-letter name and
// looked for under the capital one. False when no probe can be made.
bool foldsCase(const std::string& folder) {
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const std::string probe = temporaryNameIn(prefix);
    UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return false;
    fd.reset();
    std::string capitals = probe;
    for (std::size_t i = prefix.size(); i < capitals.size(); ++i) {
        capitals[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitals[i])));
    }
    struct stat st {};
    const bool folds = ::stat(capitals.c_str(), &st) == 0;
    ::unlink(probe.c_str());
    return folds;
}

}  // namespace

MountKind mountKindOf(const std::string& path) {
    char resolved[PATH_MAX];
    const std::string real = ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    const std::vector<MountEntry> mounts = currentMounts();
    const MountEntry* mount = mountHolding(mounts, real);
    MountKind kind;
    if (mount == nullptr) return kind;
    kind.mountPoint = mount->mountPoint;
    kind.userSpace = mount->fileSystem.starts_with("fuse");
    kind.family = familyOfType(mount->fileSystem);
    // exFAT and FAT through FUSE on a block device show only as "fuseblk".
    if (mount->fileSystem == "fuseblk" && blockDeviceOf(mount->source) != 0) {
        kind.family = familyOfType(typeOnDevice(mount->source));
    }
    return kind;
}

TargetTraits targetTraitsOf(const std::string& folder) {
    TargetTraits traits;
    traits.foldsCase = foldsCase(folder);
    switch (mountKindOf(folder).family) {
        case FileSystemFamily::Fat:
            traits.storesLocalTime = true;
            traits.fatNames = true;
            traits.maxFileSize = (std::uint64_t{1} << 32) - 1;
            traits.name = "FAT32";
            break;
        case FileSystemFamily::ExFat:
            traits.storesLocalTime = true;
            traits.fatNames = true;
            traits.name = "exFAT";
            break;
        case FileSystemFamily::Other:
            break;
    }
    return traits;
}

}  // namespace halvaro::fs
