#include "fs/posix_runtime_folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/posix_fd.h"

namespace halvaro::fs {

namespace {

// A folder of this user's that nobody else may enter or write; a link is never one.
bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

class PosixRunLock final : public FileLock {
public:
    void hold(UniqueFd fd) { m_fds.push_back(std::move(fd)); }
    bool holdsAny() const { return !m_fds.empty(); }

private:
    std::vector<UniqueFd> m_fds;  // the locks go with the descriptors
};

}  // namespace

std::vector<std::string> privateRuntimeFolders() {
    const std::string user = std::to_string(::getuid());
    std::vector<std::string> folders;
    if (const std::string runtime = "/run/user/" + user; isPrivateFolder(runtime)) {
        folders.push_back(runtime);
    }
    const std::string own = "/tmp/halvaro-" + user;
    if ((::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && isPrivateFolder(own)) {
        folders.push_back(own);
    }
    return folders;
}

Error lockPosixRunFile(const std::string& name, std::unique_ptr<FileLock>& out) {
    out.reset();
    auto lock = std::make_unique<PosixRunLock>();
    int failure = ENOENT;  // no private folder at all
    for (const std::string& folder : privateRuntimeFolders()) {
        const std::string path = folder + "/" + name;
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) {
            failure = errno;
            continue;
        }
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Error::fromNative(errno);
        lock->hold(std::move(fd));
    }
    if (!lock->holdsAny()) return Error::fromNative(failure);
    out = std::move(lock);
    return {};
}

}  // namespace halvaro::fs
