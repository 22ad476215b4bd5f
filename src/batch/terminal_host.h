#pragma once

#include <cstdio>
#include <string>

#include "run/run_host.h"
#include "run/status_log.h"

namespace halvaro::batch {

// The run host of halvaro-batch. With `progress` it keeps one line on
// `terminal` up to date: what the search or the copy is doing, files done,
// elapsed and projected time; messages go to `terminal` as lines of their own.
// There are no events to process and no one to ask: a failed copy is skipped.
class TerminalHost final : public run::RunHost {
public:
    TerminalHost(std::FILE* terminal, bool progress, int columns);

    // The report the run handed over, when it ended normally.
    const run::StatusLog* report() const { return m_hasReport ? &m_report : nullptr; }

    // Clears the progress line.
    void finishProgress();

    void processEvents() override {}
    void setStatusCaption(const std::string& text) override;
    void setSearchFolder(const std::string& path) override;
    void setSourceFile(const std::string&) override {}
    void setTargetFile(const std::string&) override {}
    void setTimeCaption(const std::string& text) override;
    void setProgressRange(int) override {}
    void setProgressPosition(int) override {}
    void showProgressPanel(bool) override {}
    void showPauseState(bool) override {}
    void lockWindow() override {}
    void unlockWindow(bool) override {}
    void showMessage(const std::string& text) override;
    void clearDebugTrace() override {}
    void appendDebugTrace(const std::string&) override {}
    void showReport(const run::StatusLog& log) override;
    run::FailedCopyChoice askAfterFailedCopy(const std::string&, const std::string&,
                                             const std::string&) override {
        return run::FailedCopyChoice::Skip;
    }
    void showUnexpectedError(const std::string& text) override;

private:
    void drawLine(const std::string& text);

    std::FILE* m_terminal;
    bool m_progress;
    int m_columns;
    bool m_lineShown = false;
    std::string m_status;
    run::StatusLog m_report;
    bool m_hasReport = false;
};

// `text` shortened to at most `columns` characters by dropping its front
// (UTF-8 aware); a shortened text begins with "...".
std::string fitToColumns(const std::string& text, int columns);

}  // namespace halvaro::batch
