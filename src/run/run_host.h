#pragma once

#include <string>

#include "run/status_log.h"

namespace halvaro::run {

// How to go on after a failed copy, when the user is asked at once.
enum class FailedCopyChoice { Retry, Skip, Cancel };

// Everything a backup run needs from the window (or from the headless runner).
// All calls come on the thread that runs the backup, in the order the run
// reaches them; none may throw.
class RunHost {
public:
    virtual ~RunHost() = default;

    // Processes pending window events once. PAUSE and STOPP clicks reach the run
    // only here (they call BackupRun::Panel_PauseStoppBackupClick), and a START
    // click here calls BackupRun::RahmenPanel_StartBackupClick re-entrantly.
    // While a pause lasts the run calls it again and again until PAUSE is
    // clicked once more; the window may wait there for its next event.
    virtual void processEvents() = 0;

    // Caption of the status line of the progress panel (RahmenPanel_PleaseWait_Status).
    virtual void setStatusCaption(const std::string& text) = 0;
    // Folder the search is in, full path (RahmenPanel_PleaseWait_FileNameSource
    // during the search; the window shortens it with MinimizeName).
    virtual void setSearchFolder(const std::string& path) = 0;
    // Source and target file of the copy, full paths (caption shortened with
    // MinimizeName, hint the full path).
    virtual void setSourceFile(const std::string& path) = 0;
    virtual void setTargetFile(const std::string& path) = 0;
    // Caption of Panel_PleaseWait_RestZeit ("Restzeit: ..." or the waiting text).
    virtual void setTimeCaption(const std::string& text) = 0;

    // ProgressBar1: minimum 0, maximum `maximum`; and its position.
    virtual void setProgressRange(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;

    // Shows or hides the progress panel RahmenPanel_PleaseWaitHolder and
    // brings it to the front.
    virtual void showProgressPanel(bool visible) = 0;

    // The pause state of the progress panel: paused shows "Fortsetzen", hides
    // and disables STOPP and runs the pause bar; not paused shows "PAUSE",
    // shows and enables STOPP and stops and hides the pause bar.
    virtual void showPauseState(bool paused) = 0;

    // Disables RahmenPanel_Main, START, "Save" and "X" for the run.
    virtual void lockWindow() = 0;
    // Ends the run's lock: enables RahmenPanel_Main, "Save" and "X", hides the
    // progress panel (sent to the back) and sets ProgressBar1 to 0. START is
    // left as it is (enabled only when the run ended early or failed; after a
    // report the status panel is in front and closing it enables START).
    virtual void unlockWindow(bool enableStart) = 0;

    // A modal information box with one OK button; returns when it is closed.
    virtual void showMessage(const std::string& text) = 0;

    // The debug trace (Memo_Debug).
    virtual void clearDebugTrace() = 0;
    virtual void appendDebugTrace(const std::string& line) = 0;

    // The finished report: replaces the status log with `log` and shows the
    // status panel (RahmenPanel_ShowLogClick), caret at the end.
    virtual void showReport(const StatusLog& log) = 0;

    // Asked after a failed copy when "Fehler sofort anzeigen" is ticked: offer
    // Wiederholen / Überspringen / Abbrechen. `reason` is the system's text.
    virtual FailedCopyChoice askAfterFailedCopy(const std::string& source,
                                                const std::string& target,
                                                const std::string& reason) = 0;

    // An unexpected error ended the run; the window is already unlocked.
    virtual void showUnexpectedError(const std::string& text) = 0;
};

}  // namespace halvaro::run
