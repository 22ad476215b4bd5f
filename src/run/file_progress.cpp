#include "run/file_progress.h"

namespace halvaro::run {

namespace {

// How often the middle of a long file shows its progress and lets the user act:
// often enough that PAUSE and STOPP act at once, seldom enough to cost nothing.
constexpr std::int64_t kPieceCheckInterval = 50'000'000;  // nanoseconds

}  // namespace

FileProgress::FileProgress(RunProgress& progress, Stopwatch& stopwatch, Clock& clock,
                           RunControl& control)
    : m_progress(progress), m_stopwatch(stopwatch), m_clock(clock), m_control(control) {}

void FileProgress::showFile(int index, const std::string& source, const std::string& target) {
    m_progress.fileIndex = index;
    m_progress.source = source;
    m_progress.target = target;
    m_progress.elapsed = m_stopwatch.ZeitMessung_Get(-1, 100);
    m_progress.projected =
        m_stopwatch.ZeitMessung_Get(m_progress.position, m_progress.fileCount - 1);
    m_progress.bytesDone = 0;
    m_progress.bytesTotal = 0;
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
    m_progress.runBytes = m_bytesCopied + written;
    m_progress.elapsed = m_stopwatch.ZeitMessung_Get(-1, 100);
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
