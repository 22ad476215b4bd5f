/*
 * Keeps one progress line on a stream while messages, trace and log lines pass by it. A progress
 * text goes from progressChanged through drawLine, which has fitToColumns shorten it and records
 * the width shown. Whatever prints lines of its own calls clearLine first, so that it starts on an
 * emptied row; a later progress call draws the line anew.
 */
#include "batch/terminal_host.h"

#include <utility>

#include "batch/column_width.h"

namespace halvaro::batch {

// With a limit of 6, "abcdefgh" loses a to e until its width is 3 and the dots fit: "...fgh". With
// a limit of 3, a longer text leaves the dots alone.
std::string fitToColumns(const std::string& text, int columns) {
    const std::size_t limit = columns > 3 ? static_cast<std::size_t>(columns) : 3;
    std::size_t width = displayColumns(text);
    if (width <= limit) return text;
    // Drop characters from the front until the rest and "..." fit, and the
    // marks that would then combine with the dots.
    std::size_t start = 0;
    while (start < text.size()) {
        char32_t code = 0;
        const std::size_t length = nextCharacter(text, start, code);
        const std::size_t columnsOf =
            code == kInvalidByte ? 1 : static_cast<std::size_t>(columnWidth(code));
        if (width + 3 <= limit && columnsOf > 0) break;
        width -= columnsOf;
        start += length;
    }
    return "..." + text.substr(start);
}

TerminalHost::TerminalHost(std::FILE* terminal, std::FILE* log, ProgressTerminal progress,
                           run::Clock& clock, std::function<bool()> stopRequested,
                           std::function<void()> stop)
    : m_terminal(terminal),
      m_log(log),
      m_progress(std::move(progress)),
      m_pace(clock),
      m_stopRequested(std::move(stopRequested)),
      m_stop(std::move(stop)) {}

void TerminalHost::drawLine(const std::string& text) {
    if (!m_progress.shown || text.empty()) return;
    // A column to spare: a line that reaches the last one wraps on some terminals.
    const std::string line = fitToColumns(text, m_progress.columns() - 1);
    const std::size_t width = displayColumns(line);
    // Carriage return and the text, then what is left of an older, longer line erased.
    if (m_progress.controlSequences) {
        std::fprintf(m_terminal, "\r%s\x1b[K", line.c_str());
    } else {
        // Blanks do the erasing here: after a line of 40 columns, one of 35 gets 5 of them. Once
        // clearLine has run, the old width no longer counts.
        const std::size_t left = m_lineShown && m_shownColumns > width ? m_shownColumns - width : 0;
        std::fprintf(m_terminal, "\r%s%s", line.c_str(), std::string(left, ' ').c_str());
    }
    std::fflush(m_terminal);
    m_lineShown = true;
    m_shownColumns = width;
}

void TerminalHost::clearLine() {
    if (!m_lineShown) return;
    if (m_progress.controlSequences) {
        std::fputs("\r\x1b[K", m_terminal);
    } else {
        std::fprintf(m_terminal, "\r%s\r", std::string(m_shownColumns, ' ').c_str());
    }
    std::fflush(m_terminal);
    m_lineShown = false;
}

void TerminalHost::printLog(const run::LogLines& lines) {
    clearLine();
    for (const std::string_view line : lines) {
        std::fwrite(line.data(), 1, line.size(), m_log);
        std::fputc('\n', m_log);
    }
    // The flush brings out errors of buffered writes, ferror those met earlier. Once false, the
    // flag stays false.
    m_logPrinted = m_logPrinted && std::fflush(m_log) == 0 && std::ferror(m_log) == 0;
}

void TerminalHost::processEvents() {
    if (!m_stopSent && m_stopRequested()) {
        // Set before the call, so that m_stop is not called again should it lead back here.
        m_stopSent = true;
        m_stop();
    }
}

void TerminalHost::progressChanged(const run::RunProgress& progress) {
    if (!m_progress.shown) return;
    // Before the first line m_drawnPhase is empty and equals no phase, so that line does not wait
    // for the pace.
    if (progress.phase == m_drawnPhase && !m_pace.due()) return;
    const std::string line = run::progressLine(progress);
    if (line.empty()) return;
    if (progress.phase != m_drawnPhase) m_pace.drawn();
    drawLine(line);
    // Recorded only after drawing: a phase whose line came out empty still counts as new at the
    // next call.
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
