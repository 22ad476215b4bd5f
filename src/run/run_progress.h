#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run/stopwatch.h"

namespace halvaro::run {

// The phases of a run, in order.
enum class RunPhase {
    Starting,   // START was clicked; the time needed is not known yet
    Preparing,  // the run holds the job: the target folder is prepared
    Searching,  // the source folders are searched
    Filtering,  // the search is over; excluded files are taken out
    Copying,    // the copy loop
    Checking,   // the check of a backup: its files read back one by one
};

// What a START asks for: a backup, or a trial that takes every decision of
// one and writes nothing.
enum class RunKind { Backup, Trial };

// Where a run stands, as a host shows it.
struct RunProgress {
    RunPhase phase = RunPhase::Starting;
    RunKind kind = RunKind::Backup;
    // PAUSE was clicked and not yet clicked again.
    bool pauseRequested = false;
    // From Preparing on: whether the job shows its progress while it runs.
    bool showProgress = false;
    // Searching: where the walk is (a folder, or an entry with a separator
    // appended); the source folder itself when its walk begins.
    std::string place;
    // Copying: the files of the run.
    int fileCount = 0;
    // Copying: 0-based number of the file at hand; -1 before the first.
    int fileIndex = -1;
    // Copying: the position of the progress bar, the number of the last file
    // handled (0 before the second file).
    int position = 0;
    // Copying: the file at hand and its target, full paths.
    std::string source;
    std::string target;
    // Copying: the time of the copy phase so far, and the whole projected from it.
    TZeitMessung elapsed;
    TZeitMessung projected;
    // Copying: the elapsed time without the pauses.
    TZeitMessung copying;
    // Copying: of a file long enough to be copied in pieces, the bytes written
    // so far and its size; both 0 until its first piece is done.
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    // Copying, with a file in pieces: the bytes of the copy phase so far, the
    // files done and the part of the file at hand.
    std::uint64_t runBytes = 0;
    // Copying, with a file in pieces: the bytes of the files after it, as the
    // search found them; none when their sizes were not read.
    std::optional<std::uint64_t> bytesToCome;

    bool atFile() const {
        return (phase == RunPhase::Copying || phase == RunPhase::Checking) && fileIndex >= 0;
    }
    // At a file that goes in pieces, with its first piece done.
    bool inPieces() const { return atFile() && bytesTotal > 0; }
};

// The caption of the status line: "Suchen - Bitte warten.." while
// searching, "Kopieren - Bitte warten.. (index/count)" at a file (in a trial
// "Probelauf", in a check "Prüfen"), else empty.
std::string statusCaption(const RunProgress& progress);

// The caption of the times: "Restzeit: hh:mm:ss / hh:mm:ss" (elapsed and
// projected, every field at least two digits) at a file, else
// "Die benötigte Zeit wird ermittelt ..".
std::string timeCaption(const RunProgress& progress);

// How far a file in pieces is and how fast the copy phase writes, in whole
// MiB and MiB per second over the time spent copying (pauses left out):
// "512 von 2048 MiB · 85,3 MiB/s" (the speed left out while no time has
// passed); empty at a file not in pieces and outside the copy.
std::string bytesCaption(const RunProgress& progress);

// The whole time of the copy phase at a file in pieces: the elapsed time and
// the bytes still to come (the rest of the file and bytesToCome) at the
// speed of bytesCaption, so that the time and the bytes agree. Without
// bytesToCome, projected from the files with the file in pieces counted by
// its share: the pauses and copying / (files before it + share) * fileCount.
// The elapsed time while nothing is done.
TZeitMessung projectedFromBytes(const RunProgress& progress);

// One line for a terminal: the status with the search's place, or the status
// with the times at a file, and the bytes caption of a file in pieces; empty
// when there is nothing to show.
std::string progressLine(const RunProgress& progress);

// "Restzeit: hh:mm:ss / hh:mm:ss" of the elapsed and the projected time.
std::string restZeitCaption(const TZeitMessung& elapsed, const TZeitMessung& projected);

}  // namespace halvaro::run
