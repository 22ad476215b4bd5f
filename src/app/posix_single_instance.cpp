#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/single_instance.h"

namespace halvaro::app {

namespace {

// A folder that belongs to this user and that nobody else may write.
bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder for the lock file; empty when there is no safe one.
std::string lockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/' && isPrivateFolder(runtime)) {
        return runtime;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = (temporary != nullptr && *temporary == '/') ? temporary : "/tmp";
    folder += "/halvaro-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return isPrivateFolder(folder) ? folder : std::string();
}

}  // namespace

InstanceLock acquireInstanceLock() {
    const std::string folder = lockFolder();
    if (folder.empty()) {
        return InstanceLock::Unavailable;
    }
    const std::string path = folder + "/" + kInstanceLockName;
    // Kept open on purpose: the lock lasts as long as the process.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return InstanceLock::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? InstanceLock::HeldByOther : InstanceLock::Unavailable;
    }
    return InstanceLock::Acquired;
}

}  // namespace halvaro::app
