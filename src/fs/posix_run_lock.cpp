/*
 * Takes an exclusive flock on one file in each folder where it can be opened, and hands the open
 * descriptors over as one lock object.
 */
#include "fs/posix_run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <utility>

#include "fs/posix_fd.h"

namespace halvaro::fs {

namespace {

class PosixRunLock final : public FileLock {
public:
    void hold(UniqueFd fd) { m_fds.push_back(std::move(fd)); }
    bool holdsAny() const { return !m_fds.empty(); }

private:
    std::vector<UniqueFd> m_fds;  // the locks go with the descriptors
};

}  // namespace

Error lockPosixRunFile(const std::vector<std::string>& folders, const std::string& name,
                       std::unique_ptr<FileLock>& out) {
    out.reset();
    auto lock = std::make_unique<PosixRunLock>();
    int failure = ENOENT;  // no private folder at all
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + name;
        // O_NOFOLLOW refuses a link under that name instead of locking the file behind it.
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) {
            failure = errno;
            continue;
        }
        // One lock held elsewhere ends the whole attempt; those taken so far are released as
        // `lock` is destroyed.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Error::fromNative(errno);
        lock->hold(std::move(fd));
    }
    if (!lock->holdsAny()) return Error::fromNative(failure);
    out = std::move(lock);
    return {};
}

}  // namespace halvaro::fs
