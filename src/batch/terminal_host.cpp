#include "batch/terminal_host.h"

namespace halvaro::batch {
namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) count += isContinuationByte(c) ? 0 : 1;
    return count;
}

}  // namespace

std::string fitToColumns(const std::string& text, int columns) {
    const std::size_t limit = columns > 3 ? static_cast<std::size_t>(columns) : 3;
    std::size_t count = characterCount(text);
    if (count <= limit) return text;
    std::size_t start = 0;
    // Drop whole characters from the front until the rest and "..." fit.
    while (count > limit - 3) {
        ++start;
        while (start < text.size() && isContinuationByte(text[start])) ++start;
        --count;
    }
    return "..." + text.substr(start);
}

TerminalHost::TerminalHost(std::FILE* terminal, bool progress, int columns)
    : m_terminal(terminal), m_progress(progress), m_columns(columns) {}

void TerminalHost::drawLine(const std::string& text) {
    if (!m_progress) return;
    // Carriage return, the text, then erase what is left of an older, longer line.
    std::fprintf(m_terminal, "\r%s\x1b[K", fitToColumns(text, m_columns - 1).c_str());
    std::fflush(m_terminal);
    m_lineShown = true;
}

void TerminalHost::finishProgress() {
    if (m_lineShown) {
        std::fputs("\r\x1b[K", m_terminal);
        std::fflush(m_terminal);
        m_lineShown = false;
    }
}

void TerminalHost::setStatusCaption(const std::string& text) {
    m_status = text;
    // A copy status is drawn together with its times, which follow at once.
    if (!text.empty() && text.rfind("Kopieren", 0) != 0) drawLine(text);
}

void TerminalHost::setSearchFolder(const std::string& path) { drawLine(m_status + " " + path); }

void TerminalHost::setTimeCaption(const std::string& text) {
    if (m_status.rfind("Kopieren", 0) == 0) drawLine(m_status + "  " + text);
}

void TerminalHost::showMessage(const std::string& text) {
    finishProgress();
    std::fprintf(m_terminal, "%s\n", text.c_str());
    std::fflush(m_terminal);
}

void TerminalHost::showReport(const run::StatusLog& log) {
    m_report = log;
    m_hasReport = true;
}

void TerminalHost::showUnexpectedError(const std::string& text) { showMessage(text); }

}  // namespace halvaro::batch
