#include "fs/content_hash.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/linux_page_cache.h"
#include "fs/posix_fd.h"
#include "support/temp_dir.h"

namespace halvaro::fs {
namespace {

using test::TempDir;

// What xxh128sum, the tool a user checks a backup with, prints for `path`.
std::string toolChecksum(const std::string& path) {
    const std::string command = "xxh128sum '" + path + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line).substr(0, 32) : std::string();
}

// Content that tells every position apart.
std::string patterned(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return content;
}

TEST(ContentHash, AgreesWithTheToolWhateverThePiecesAre) {
    if (::access("/usr/bin/xxh128sum", X_OK) != 0) GTEST_SKIP() << "xxh128sum fehlt (xxhash)";
    TempDir dir;
    // The sizes where XXH3 changes its way of hashing, and a file of many pieces.
    for (const std::size_t size : {0, 1, 16, 17, 128, 129, 240, 241, 1024, 1 << 20 | 3}) {
        for (const std::size_t piece : {std::size_t{1} << 30, std::size_t{7}, std::size_t{4096}}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", pieces of " + std::to_string(piece));
            const std::string content = patterned(size);
            const std::string path = dir.writeFile("f" + std::to_string(size), content);
            ContentHasher hasher;
            for (std::size_t at = 0; at < size; at += piece) {
                hasher.add(content.data() + at, std::min(piece, size - at));
            }
            const ContentHash hash = hasher.result();
            EXPECT_EQ(hash.hex(), toolChecksum(path));
            EXPECT_EQ(ContentHash::fromHex(hash.hex()), hash);
        }
    }
}

TEST(ContentHash, ReadsOnlyWholeChecksums) {
    const ContentHash hash{0x0123456789abcdefULL, 0x0000000000000001ULL};
    EXPECT_EQ(hash.hex(), "0123456789abcdef0000000000000001");
    EXPECT_EQ(ContentHash::fromHex("0123456789ABCDEF0000000000000001"), hash);
    for (const char* bad :
         {"", "0123456789abcdef000000000000001", "0123456789abcdef00000000000000011",
          "0123456789abcdeg0000000000000001", "+123456789abcdef0000000000000001",
          "0123456789abcdef-000000000000001"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ContentHash::fromHex(bad).has_value());
    }
}

// The cache is asked by cachestat where the kernel has it, else by mincore
// (Debian 12's own kernel): each test goes both ways.
class PageCache : public testing::TestWithParam<bool> {
protected:
    PageCache() : m_before(setCachestatUsable(GetParam())) {}
    ~PageCache() override { setCachestatUsable(m_before); }

private:
    bool m_before;
};

INSTANTIATE_TEST_SUITE_P(Ways, PageCache, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& way) {
                             return way.param ? "cachestat" : "mincore";
                         });

// A drive's file can be read past the cache; a file system in memory keeps its pages.
TEST_P(PageCache, DroppedOnADiskKeptInMemory) {
    struct Case {
        const char* parent;
        bool pastCache;
    };
    for (const Case& c : {Case{"", true}, Case{"/dev/shm", false}}) {
        SCOPED_TRACE(c.parent);
        struct stat st {};
        if (c.parent[0] != '\0' && ::stat(c.parent, &st) != 0) continue;
        TempDir dir(c.parent);
        const std::string path = dir.writeFile("f", patterned(1 << 16));
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        char byte = 0;
        ASSERT_EQ(::pread(fd.get(), &byte, 1, 0), 1);  // its pages in the cache
        bool pastCache = !c.pastCache;
        EXPECT_TRUE(dropCachedPages(fd.get(), pastCache).ok());
        EXPECT_EQ(pastCache, c.pastCache);
        // Cached again, as a file the check opens may be: still dropped, or told.
        ASSERT_EQ(::pread(fd.get(), &byte, 1, 0), 1);
        pastCache = !c.pastCache;
        ASSERT_EQ(::fstat(fd.get(), &st), 0);
        EXPECT_TRUE(readFromDrive(fd.get(), st, pastCache).ok());
        EXPECT_EQ(pastCache, c.pastCache);
    }
}

// Whether the last page of `fd` (of `size` bytes) is in the cache.
bool lastPageCached(int fd, std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t at = (size - 1) / page * page;
    void* map = ::mmap(nullptr, size - at, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(at));
    if (map == MAP_FAILED) return true;
    unsigned char state = 0;
    const bool looked = ::mincore(map, size - at, &state) == 0;
    ::munmap(map, size - at);
    return !looked || (state & 1) != 0;
}

// A file longer than what is looked at for cached pages, whose start left
// the cache but whose end did not: its end is dropped before it is read.
TEST_P(PageCache, ALongFileCachedOnlyAtItsEndIsDropped) {
    TempDir dir;
    const std::size_t size = (std::size_t{65} << 20) + 5;
    const std::string path = dir.writeFile("long", patterned(size));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    bool pastCache = false;
    ASSERT_TRUE(dropCachedPages(fd.get(), pastCache).ok());
    if (!pastCache) GTEST_SKIP() << "der Ordner lässt sich nicht am Zwischenspeicher vorbei lesen";
    char byte = 0;
    ASSERT_EQ(::pread(fd.get(), &byte, 1, static_cast<off_t>(size - 1)), 1);
    ASSERT_TRUE(lastPageCached(fd.get(), size));
    pastCache = false;
    struct stat st {};
    ASSERT_EQ(::fstat(fd.get(), &st), 0);
    EXPECT_TRUE(readFromDrive(fd.get(), st, pastCache).ok());
    EXPECT_TRUE(pastCache);
    EXPECT_FALSE(lastPageCached(fd.get(), size));
}

}  // namespace
}  // namespace halvaro::fs
