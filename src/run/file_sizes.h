#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "fs/file_list.h"
#include "fs/file_system.h"

namespace halvaro::run {

// The sizes of a run's files from one of them to the end of the list, as
// they were when read: kept as the bytes from each file to the end, 8 bytes
// a file.
class FileSizes {
public:
    // No sizes known.
    FileSizes() = default;

    // Reads the sizes of the files of `files` from number `first` on, one
    // look at each file; a file that cannot be read counts 0 bytes. Calls
    // `goOn` now and then; when it answers false, nothing is known.
    static FileSizes read(fs::FileSystem& fileSystem, const fs::FileList& files, std::size_t first,
                          const std::function<bool()>& goOn);

    bool known() const { return !m_from.empty(); }
    // The bytes of the files after file `index`; none when they were not read.
    std::optional<std::uint64_t> after(std::size_t index) const;
    // How many of the files read are larger than `limit` bytes.
    std::size_t largerThan(std::uint64_t limit) const;

private:
    std::size_t m_first = 0;
    // m_from[i]: the bytes of files m_first + i to the end; one more entry than files.
    std::vector<std::uint64_t> m_from;
};

}  // namespace halvaro::run
