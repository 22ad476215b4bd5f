#include "fs/linux_page_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace halvaro::fs {

namespace {

constexpr int kDropAttempts = 3;

// How much of a file is looked at for pages the cache still holds.
constexpr std::size_t kLookedAt = std::size_t{64} << 20;

// Whether the cache holds no page of the first kLookedAt bytes of `fd`,
// asked of the memory manager without reading (a read that may not wait
// would start the drive's read-ahead, for each file). An empty file has no
// page to keep. `whole` tells whether the look covered the whole file.
bool pagesGone(int fd, bool* whole = nullptr) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (whole != nullptr) *whole = static_cast<std::uint64_t>(st.st_size) <= kLookedAt;
    const auto size = std::min(static_cast<std::size_t>(st.st_size), kLookedAt);
    if (size == 0) return true;
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return false;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    const bool looked = ::mincore(map, size, resident.data()) == 0;
    ::munmap(map, size);
    return looked && std::none_of(resident.begin(), resident.end(),
                                  [](unsigned char pageState) { return (pageState & 1) != 0; });
}

bool onFuse(int fd) {
    struct statfs drive {};
    return ::fstatfs(fd, &drive) != 0 || drive.f_type == FUSE_SUPER_MAGIC;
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
    const bool fuse = onFuse(fd);
    // A page the kernel still held for a moment (one in a thousand or so
    // under load) goes on the next try.
    for (int attempt = 0; attempt < kDropAttempts && !pastCache; ++attempt) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        if (fuse) return {};
        pastCache = pagesGone(fd);
    }
    return {};
}

Error readFromDrive(int fd, bool& pastCache) {
    // A file of a backup made earlier has long left the cache: with no page
    // held there is nothing to write out or drop, which spares two calls of
    // the kernel for each file of the check.
    bool whole = false;
    if (!onFuse(fd) && pagesGone(fd, &whole) && whole) {
        pastCache = true;
        return {};
    }
    return dropCachedPages(fd, pastCache);
}

}  // namespace halvaro::fs
