#include "fs/linux_page_cache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace halvaro::fs {

namespace {

constexpr int kDropAttempts = 3;

// How much of a file mincore looks at for pages the cache still holds.
constexpr std::size_t kLookedAt = std::size_t{64} << 20;

// cachestat (Linux 6.5) answers for a whole file in one call; the C library
// of older systems knows neither the call nor its structures. Its number is
// 451 where the architectures share one table of new calls; elsewhere,
// without the system's own number, mincore alone is asked.
#if defined(__NR_cachestat)
constexpr long kCachestat = __NR_cachestat;
#elif defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || \
    defined(__riscv) || defined(__powerpc__) || defined(__s390__)
constexpr long kCachestat = 451;
#else
constexpr long kCachestat = -1;
#endif
struct CachestatRange {
    std::uint64_t offset;
    std::uint64_t length;  // 0: to the end of the file
};
struct Cachestat {
    std::uint64_t cached;
    std::uint64_t dirty;
    std::uint64_t writeback;
    std::uint64_t evicted;
    std::uint64_t recentlyEvicted;
};

// Cleared once the kernel turned cachestat down: mincore from then on.
std::atomic<bool> g_cachestatUsable{kCachestat >= 0};

// Whether the cache holds no page of `fd`, by cachestat; empty where it is not to be had.
std::optional<bool> noPagesByCachestat(int fd) {
    if (!g_cachestatUsable.load(std::memory_order_relaxed)) return std::nullopt;
    CachestatRange range{0, 0};
    Cachestat counts{};
    if (::syscall(kCachestat, fd, &range, &counts, 0) != 0) {
        // An older kernel, or a filter that forbids calls it does not know.
        if (errno == ENOSYS || errno == EPERM)
            g_cachestatUsable.store(false, std::memory_order_relaxed);
        return std::nullopt;
    }
    return counts.cached == 0;
}

// Whether the cache holds no page of `fd` (`size` bytes long), asked of the
// memory manager without reading (a read that may not wait would start the
// drive's read-ahead, for each file). An empty file has no page to keep.
// `whole` tells whether the look covered the whole file: mincore looks at
// the first kLookedAt bytes only.
bool pagesGone(int fd, std::uint64_t size, bool& whole) {
    whole = true;
    if (const std::optional<bool> none = noPagesByCachestat(fd)) return *none;
    whole = size <= kLookedAt;
    const auto looked = static_cast<std::size_t>(std::min<std::uint64_t>(size, kLookedAt));
    if (looked == 0) return true;
    void* map = ::mmap(nullptr, looked, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return false;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((looked + page - 1) / page);
    const bool answered = ::mincore(map, looked, resident.data()) == 0;
    ::munmap(map, looked);
    return answered && std::none_of(resident.begin(), resident.end(),
                                    [](unsigned char pageState) { return (pageState & 1) != 0; });
}

// Asked for each file, not kept by device: the number of a FUSE drive taken
// off is given to the next drive mounted.
bool onFuse(int fd) {
    struct statfs drive {};
    return ::fstatfs(fd, &drive) != 0 || drive.f_type == FUSE_SUPER_MAGIC;
}

Error dropPages(int fd, const struct stat& st, bool& pastCache) {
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
        bool whole = false;
        pastCache = pagesGone(fd, static_cast<std::uint64_t>(st.st_size), whole);
    }
    return {};
}

}  // namespace

bool setCachestatUsable(bool usable) {
    return g_cachestatUsable.exchange(usable && kCachestat >= 0, std::memory_order_relaxed);
}

Error dropCachedPages(int fd, bool& pastCache) {
    pastCache = false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error::fromNative(errno);
    return dropPages(fd, st, pastCache);
}

Error readFromDrive(int fd, const struct stat& st, bool& pastCache) {
    // A file of a backup made earlier has long left the cache: with no page
    // held there is nothing to write out or drop, which spares two calls of
    // the kernel for each file of the check.
    bool whole = false;
    if (!onFuse(fd) && pagesGone(fd, static_cast<std::uint64_t>(st.st_size), whole) && whole) {
        pastCache = true;
        return {};
    }
    return dropPages(fd, st, pastCache);
}

}  // namespace halvaro::fs
