/*
 * Holds file sizes as running sums from the end of the list, so that the bytes still to come after
 * a file take one lookup instead of a new addition.
 */
#include "run/file_sizes.h"

#include <string>

namespace halvaro::run {

namespace {

// Files read between two calls of `goOn`.
constexpr std::size_t kFilesBetweenCalls = 256;

}  // namespace

FileSizes FileSizes::read(fs::FileSystem& fileSystem, const fs::FileList& files, std::size_t first,
                          const std::function<bool()>& goOn) {
    FileSizes sizes;
    if (first > files.size()) return sizes;
    sizes.m_first = first;
    sizes.m_from.resize(files.size() - first + 1);
    // Filled from the back: sizes 5, 7 and 2 give 14, 9, 2 and the closing 0.
    for (std::size_t i = sizes.m_from.size() - 1; i-- > 0;) {
        // First true at the 256th file from the end, so shorter lists are read without a call.
        if ((sizes.m_from.size() - 1 - i) % kFilesBetweenCalls == 0 && !goOn()) return {};
        sizes.m_from[i] = sizes.m_from[i + 1] +
                          fileSystem.fileSize(std::string(files.path(first + i))).value_or(0);
    }
    return sizes;
}

std::optional<std::uint64_t> FileSizes::after(std::size_t index) const {
    if (!known() || index + 1 < m_first) return std::nullopt;
    const std::size_t next = index + 1 - m_first;
    return next < m_from.size() ? m_from[next] : 0;
}

std::size_t FileSizes::largerThan(std::uint64_t limit) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < m_from.size(); ++i) {
        // Neighbouring sums differ by exactly one file's size: 14 - 9 = 5.
        if (m_from[i] - m_from[i + 1] > limit) ++count;
    }
    return count;
}

}  // namespace halvaro::run
