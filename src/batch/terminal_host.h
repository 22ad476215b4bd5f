#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "run/clock.h"
#include "run/progress_display.h"
#include "run/run_host.h"
#include "run/status_log.h"

namespace halvaro::batch {

// The terminal the progress line is drawn on.
struct ProgressTerminal {
    bool shown = false;             // draw the line (standard error is a terminal)
    bool controlSequences = false;  // it erases a line's end; blanks do on a dumb one
    std::function<int()> columns;   // its width now, asked at each redraw: a resize is followed
};

// The run host of halvaro-batch. With `progress.shown` it keeps one line on
// `terminal` up to date (what the search or the copy is doing, files done,
// elapsed and projected time, the bytes of a long file), fitted to the
// terminal's columns and redrawn at the display's pace (run::DisplayPace on
// `clock`) and at once when the phase changes; messages and the debug trace
// go to `terminal` as lines of their own. No one is there to ask: a failed
// copy is skipped.
class TerminalHost final : public run::RunHost {
public:
    // `stopRequested` is asked at every point where a user could act; when it
    // answers true, `stop` is called once (the run then stops as by STOPP).
    // The run's log goes to `log`.
    TerminalHost(std::FILE* terminal, std::FILE* log, ProgressTerminal progress, run::Clock& clock,
                 std::function<bool()> stopRequested, std::function<void()> stop);

    // The report the run handed over, when it ended with one.
    const run::StatusLog* report() const { return m_report ? &*m_report : nullptr; }

    // Prints `lines`, a line each, to the log (the progress line taken away
    // first, should both share one terminal).
    void printLog(const run::LogLines& lines);
    // False once a line could not be printed whole.
    bool logPrinted() const { return m_logPrinted; }

    // The last message the run showed (why it could not start); empty for none.
    const std::string& lastMessage() const { return m_lastMessage; }

    // The target's new drive is taken for the job (--accept-drive).
    void setAcceptOtherDrive(bool accept) { m_acceptOtherDrive = accept; }

    void processEvents() override;
    void progressChanged(const run::RunProgress& progress) override;
    void showMessage(const std::string& text) override;
    run::FailedCopyChoice askAfterFailedCopy(const std::string& source, const std::string& target,
                                             const std::string& reason) override;
    // Takes the new drive only when the command line says so
    // (setAcceptOtherDrive), else says how to.
    bool acceptOtherDrive(const std::string& message) override;
    bool acceptsOtherDriveUnasked() const override { return m_acceptOtherDrive; }
    void debugTrace(const std::vector<std::string>& lines, bool fresh) override;
    void runEnded(const run::RunEnding& ending) override;

private:
    void drawLine(const std::string& text);
    void clearLine();

    std::FILE* m_terminal;
    std::FILE* m_log;
    bool m_acceptOtherDrive = false;
    std::string m_lastMessage;
    bool m_logPrinted = true;
    ProgressTerminal m_progress;
    run::DisplayPace m_pace;
    // The phase of the line drawn last; none before the first.
    std::optional<run::RunPhase> m_drawnPhase;
    std::function<bool()> m_stopRequested;
    std::function<void()> m_stop;
    bool m_stopSent = false;
    bool m_lineShown = false;
    std::size_t m_shownColumns = 0;  // of the line shown
    std::optional<run::StatusLog> m_report;
};

// `text` shortened to at most `columns` terminal columns by dropping whole
// characters from its front (wide ones count two, combining marks none); a
// shortened text begins with "...".
std::string fitToColumns(const std::string& text, int columns);

}  // namespace halvaro::batch
