#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/single_instance.h"

namespace halvaro::app {

namespace {

// A folder of this user's that nobody else may enter or write; a link is never one.
bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::vector<std::string> instanceLockPaths() {
    const std::string user = std::to_string(::getuid());
    std::vector<std::string> paths;
    if (const std::string runtime = "/run/user/" + user; isPrivateFolder(runtime)) {
        paths.push_back(runtime + "/" + kInstanceLockName);
    }
    const std::string own = "/tmp/halvaro-" + user;
    if ((::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && isPrivateFolder(own)) {
        paths.push_back(own + "/" + kInstanceLockName);
    }
    return paths;
}

InstanceLock acquireInstanceLock() {
    bool acquired = false;
    for (const std::string& path : instanceLockPaths()) {
        // Kept open on purpose: the lock lasts as long as the process.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            acquired = true;
            continue;
        }
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (held) return InstanceLock::HeldByOther;
    }
    return acquired ? InstanceLock::Acquired : InstanceLock::Unavailable;
}

}  // namespace halvaro::app
