/*
 * Keeps the shared RunProgress up to date during the copy phase, both at the start of a file and
 * in the middle of a long one. The copy calls the function made by follow() for its pieces; that
 * function counts finished bytes, shows the piece when one is due, and passes on whether the copy
 * may continue. The times come from the stopwatch, and RunControl does the reporting, the user's
 * clicks and the pause.
 */
#include "run/file_progress.h"

namespace halvaro::run {

namespace {

// How often the middle of a long file shows its progress and lets the user act:
// often enough that PAUSE and STOPP act at once, seldom enough to cost nothing.
constexpr std::int64_t kPieceCheckInterval = 50'000'000;  // nanoseconds

}  // namespace

FileProgress::FileProgress(RunProgress& progress, Stopwatch& stopwatch, Clock& clock,
                           fs::FileSystem& fileSystem, RunControl& control)
    : m_progress(progress),
      m_stopwatch(stopwatch),
      m_clock(clock),
      m_fileSystem(fileSystem),
      m_control(control) {}

void FileProgress::projectFrom(const fs::FileList& files, FileSizes sizes) {
    // Only the address is kept: the list must outlive the copies followed, with its order
    // unchanged, since file numbers index it.
    m_files = &files;
    // Asked before the move, after which `sizes` no longer tells.
    m_sizesRead = sizes.known();
    m_sizes = std::move(sizes);
}

void FileProgress::showFile(int index, const std::string& source, const std::string& target) {
    m_progress.fileIndex = index;
    m_progress.source = source;
    m_progress.target = target;
    m_progress.elapsed = m_stopwatch.ZeitMessung_Get(-1, 100);
    m_progress.projected =
        m_stopwatch.ZeitMessung_Get(m_progress.position, m_progress.fileCount - 1);
    m_progress.copying = m_stopwatch.copyingTime();
    m_progress.bytesDone = 0;
    m_progress.bytesTotal = 0;
    // The bytes to come belong to the long file shown before; left standing, they would be taken
    // for this one's.
    m_progress.bytesToCome.reset();
}

void FileProgress::refresh(int index, const std::string& source, const std::string& target) {
    showFile(index, source, target);
    m_control.report();
    m_control.letUserAct();
}

void FileProgress::showPiece(int index, const std::string& source, const std::string& target,
                             std::uint64_t written, std::uint64_t size) {
    if (m_progress.fileIndex != index) showFile(index, source, target);
    m_progress.bytesDone = written;
    m_progress.bytesTotal = size;
    // With 300 bytes of finished files and 50 of this one written, the run stands at 350;
    // m_bytesCopied itself grows only at the file's end.
    m_progress.runBytes = m_bytesCopied + written;
    const auto at = static_cast<std::size_t>(index);
    if (!m_sizesRead && m_files != nullptr) {
        // Set before reading, so that a reading the user broke off is not begun again at the next
        // piece; the bytes to come then stay unknown.
        m_sizesRead = true;
        m_sizes = FileSizes::read(m_fileSystem, *m_files, at + 1,
                                  [this] { return m_control.letUserAct(); });
    }
    m_progress.bytesToCome = m_sizes.after(at);
    m_progress.elapsed = m_stopwatch.ZeitMessung_Get(-1, 100);
    m_progress.copying = m_stopwatch.copyingTime();
    m_progress.projected = projectedFromBytes(m_progress);
    m_control.report();
}

bool FileProgress::pieceCheckDue() {
    const std::int64_t now = m_clock.monotonicNanoseconds();
    if (now < m_nextPieceCheck) return false;
    m_nextPieceCheck = now + kPieceCheckInterval;
    return true;
}

fs::CopyProgress FileProgress::follow(int index, const std::string& source,
                                      const std::string& target) {
    return [this, index, &source, &target](std::uint64_t written, std::uint64_t size) {
        // An empty file ends here too, as 0 >= 0. The pieces before the end are not added, because
        // `written` is already the file's whole count.
        if (written >= size) {
            m_bytesCopied += written;
            return true;
        }
        if (!pieceCheckDue()) return true;
        if (m_progress.showProgress) showPiece(index, source, target, written, size);
        m_control.letUserAct();
        return m_control.waitOutPause();
    };
}

}  // namespace halvaro::run
