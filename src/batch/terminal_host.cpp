/*
 * Keeps one progress line on the terminal while log lines, messages and traces are printed around
 * it. m_lineShown tells whether the line stands there: the printing methods take it away through
 * clearLine first, and a later progressChanged draws it again. A stop request is polled in
 * processEvents and passed on from there. runEnded keeps the report, which the caller fetches
 * after the run.
 */
#include "batch/terminal_host.h"

#include <utility>

namespace halvaro::batch {
namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts the bytes that begin a character: "Größe" has 7 bytes and gives 5.
std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) count += isContinuationByte(c) ? 0 : 1;
    return count;
}

}  // namespace

std::string fitToColumns(const std::string& text, int columns) {
    // At least 3, so that limit - 3 below cannot wrap around in the unsigned type.
    const std::size_t limit = columns > 3 ? static_cast<std::size_t>(columns) : 3;
    std::size_t count = characterCount(text);
    if (count <= limit) return text;
    // For "abcdefgh" and 6 columns the count falls from 8 to 3 while start moves to 5, which gives
    // "...fgh".
    std::size_t start = 0;
    // Drop whole characters from the front until the rest and "..." fit.
    while (count > limit - 3) {
        ++start;
        while (start < text.size() && isContinuationByte(text[start])) ++start;
        --count;
    }
    return "..." + text.substr(start);
}

TerminalHost::TerminalHost(std::FILE* terminal, std::FILE* log, bool progress, int columns,
                           run::Clock& clock, std::function<bool()> stopRequested,
                           std::function<void()> stop)
    : m_terminal(terminal),
      m_log(log),
      m_progress(progress),
      m_columns(columns),
      m_pace(clock),
      m_stopRequested(std::move(stopRequested)),
      m_stop(std::move(stop)) {}

// Uses one column less than the width: a full row could wrap, and the carriage return would then
// no longer reach the start of the line.
void TerminalHost::drawLine(const std::string& text) {
    if (!m_progress || text.empty()) return;
    // Carriage return, the text, then erase what is left of an older, longer line.
    std::fprintf(m_terminal, "\r%s\x1b[K", fitToColumns(text, m_columns - 1).c_str());
    std::fflush(m_terminal);
    m_lineShown = true;
}

void TerminalHost::clearLine() {
    if (m_lineShown) {
        std::fputs("\r\x1b[K", m_terminal);
        std::fflush(m_terminal);
        m_lineShown = false;
    }
}

void TerminalHost::printLog(const run::LogLines& lines) {
    clearLine();
    for (const std::string_view line : lines) {
        std::fwrite(line.data(), 1, line.size(), m_log);
        std::fputc('\n', m_log);
    }
    // ferror also reports a write that failed before this flush, and a failure once noted stays.
    m_logPrinted = m_logPrinted && std::fflush(m_log) == 0 && std::ferror(m_log) == 0;
}

void TerminalHost::processEvents() {
    // The mark is set before the call, so that a processEvents reached from within m_stop does not
    // send the stop again.
    if (!m_stopSent && m_stopRequested()) {
        m_stopSent = true;
        m_stop();
    }
}

void TerminalHost::progressChanged(const run::RunProgress& progress) {
    if (!m_progress) return;
    if (progress.phase == m_drawnPhase && !m_pace.due()) return;
    const std::string line = run::progressLine(progress);
    // m_drawnPhase stays as it was, so the first line with text in a new phase is still drawn at
    // once.
    if (line.empty()) return;
    if (progress.phase != m_drawnPhase) m_pace.drawn();
    drawLine(line);
    m_drawnPhase = progress.phase;
}

void TerminalHost::showMessage(const std::string& text) {
    clearLine();
    std::fprintf(m_terminal, "%s\n", text.c_str());
    std::fflush(m_terminal);
}

run::FailedCopyChoice TerminalHost::askAfterFailedCopy(const std::string&, const std::string&,
                                                       const std::string&) {
    return run::FailedCopyChoice::Skip;
}

void TerminalHost::debugTrace(const std::vector<std::string>& lines, bool) {
    clearLine();
    for (const std::string& line : lines) std::fprintf(m_terminal, "%s\n", line.c_str());
    std::fflush(m_terminal);
}

void TerminalHost::runEnded(const run::RunEnding& ending) {
    clearLine();
    if (ending.report != nullptr) m_report = std::move(*ending.report);
    if (!ending.failure.empty()) showMessage(ending.failure);
}

}  // namespace halvaro::batch
