#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "fs/file_copy.h"
#include "fs/file_list.h"
#include "fs/file_system.h"
#include "run/clock.h"
#include "run/file_sizes.h"
#include "run/run_control.h"
#include "run/run_progress.h"
#include "run/stopwatch.h"

namespace halvaro::run {

// The copy phase's progress at its files: the file at hand with the times
// projected from the files before it, and a long file's bytes as its pieces
// are written.
class FileProgress {
public:
    // `stopwatch` times the copy phase; `clock`'s monotonic count paces the
    // looks at a long file; the files' sizes are read from `fileSystem`.
    FileProgress(RunProgress& progress, Stopwatch& stopwatch, Clock& clock,
                 fs::FileSystem& fileSystem, RunControl& control);

    // Shows file `index` with the times as they stand now, and lets the user act.
    void refresh(int index, const std::string& source, const std::string& target);

    // Follows the copy of file `index` piece by piece. In the middle of the
    // file, at most once in 50 ms, it shows how far the file is (when the run
    // shows its progress), lets the user act, waits out a pause and answers
    // false on STOPP; the last piece is only counted. `source` and `target`
    // must outlive the copy.
    fs::CopyProgress follow(int index, const std::string& source, const std::string& target);

    // Counts the bytes of a file copied whole, without its pieces followed.
    void countCopied(std::uint64_t bytes) { m_bytesCopied += bytes; }

    // The run's files, and their sizes where the search read them. While a
    // long file is copied the run's time is projected from the bytes still
    // to come: the sizes of the files after the first long file are read
    // then, unless known (a run of small files reads none).
    void projectFrom(const fs::FileList& files, FileSizes sizes);

private:
    // Puts file `index` into the progress, with the times as they stand now.
    void showFile(int index, const std::string& source, const std::string& target);
    // File `index` at `written` of its `size` bytes, with the times projected from them.
    void showPiece(int index, const std::string& source, const std::string& target,
                   std::uint64_t written, std::uint64_t size);
    // True at most once in kPieceCheckInterval.
    bool pieceCheckDue();

    RunProgress& m_progress;
    Stopwatch& m_stopwatch;
    Clock& m_clock;
    fs::FileSystem& m_fileSystem;
    RunControl& m_control;
    // The bytes of the files copied whole in this run.
    std::uint64_t m_bytesCopied = 0;
    const fs::FileList* m_files = nullptr;
    FileSizes m_sizes;
    // The sizes were looked for: they are read at most once a run.
    bool m_sizesRead = false;
    // When the middle of a long file is next looked at, on the monotonic clock.
    std::int64_t m_nextPieceCheck = INT64_MIN;
};

}  // namespace halvaro::run
