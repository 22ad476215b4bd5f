#pragma once

#include <cstddef>
#include <cstdint>

#include "fs/file_system.h"
#include "run/copy_decision.h"

namespace halvaro::run {

// How the copy loop shares the writing of files with worker threads.
struct CopyPolicy {
    // Threads that write small copies; 0: the run copies one file at a time.
    unsigned workers = 0;
    // Files that may wait for their line at once, so that PAUSE and STOPP
    // wait for no more than a long file's piece.
    std::size_t heldFiles = 32;
    // Files up to this size go to the workers, in one piece without progress
    // of their own; a larger one is copied on the run's thread, in pieces.
    std::uint64_t largestHandedOut = std::uint64_t{128} << 10;

    // Whether a file of `size` bytes goes to the workers, where there are any.
    bool forWorkers(std::uint64_t size) const { return size <= largestHandedOut; }
};

// The policy of a run in `mode` on `fileSystem`: as many workers as this
// machine's processors beside the run's own thread (1 to 3), or 7 for verified
// copies, where the file system lets files be written on any thread; none
// where a question after a failed copy must come at its file.
CopyPolicy copyPolicyFor(const CopyMode& mode, const fs::FileSystem& fileSystem);

}  // namespace halvaro::run
