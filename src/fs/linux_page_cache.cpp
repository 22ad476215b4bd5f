#include "fs/linux_page_cache.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace halvaro::fs {

namespace {

constexpr int kDropAttempts = 3;

// Whether the first page of `fd` is no longer in the cache: a read that may
// not wait for the drive finds nothing then. An empty file has no page to keep.
bool firstPageGone(int fd) {
    char byte = 0;
    iovec piece{&byte, 1};
    const ssize_t n = ::preadv2(fd, &piece, 1, 0, RWF_NOWAIT);
    return n == 0 || (n < 0 && errno == EAGAIN);
}

}  // namespace

Error dropCachedPages(int fd, bool& pastCache) {
    pastCache = false;
    // Only clean pages can be dropped: the file's pages are written to the
    // drive and waited for. Not fdatasync: that commits the journal and
    // empties the drive's own cache, for each file, which a read-back does
    // not need and which costs more than the copy of a small file.
    constexpr unsigned kWriteAndWait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(fd, 0, 0, kWriteAndWait) != 0) {
        // A file system without it: the whole synchronisation. A file that
        // cannot be synchronised (EINVAL, EROFS) has nothing the drive waits for.
        if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) {
            return Error::fromNative(errno);
        }
    }
    struct statfs drive {};
    const bool fuse = ::fstatfs(fd, &drive) != 0 || drive.f_type == FUSE_SUPER_MAGIC;
    // A page the kernel still held for a moment (one in a thousand or so
    // under load) goes on the next try.
    for (int attempt = 0; attempt < kDropAttempts && !pastCache; ++attempt) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        if (fuse) return {};
        pastCache = firstPageGone(fd);
    }
    return {};
}

}  // namespace halvaro::fs
