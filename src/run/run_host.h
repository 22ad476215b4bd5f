#pragma once

#include <string>
#include <vector>

#include "run/run_progress.h"
#include "run/status_log.h"

namespace halvaro::run {

// How to go on after a failed copy, when the user is asked at once.
enum class FailedCopyChoice { Retry, Skip, Cancel };

// How a START click ended.
enum class RunEnd {
    AlreadyRunning,  // a run was active: only the debug trace and the time caption were reset
    NotStarted,      // the target folder could not be prepared; nothing was searched
    Completed,       // every file was handled
    Stopped,         // STOPP was seen at the head of a pass or during a long file
    Cancelled,       // the user cancelled after a failed copy
    Failed,          // an unexpected error
};

// The end of a run as its host learns it.
struct RunEnding {
    RunEnd end = RunEnd::Completed;
    // The report for the status log (Completed, Stopped, Cancelled); null
    // otherwise. A host that keeps it moves it away: a report of a million
    // lines is not copied.
    StatusLog* report = nullptr;
    // Failed: what went wrong, German, for the user.
    std::string failure;
};

// What a backup run needs from the program that shows it: the window or the
// headless runner. The run reports in its own terms (phase, counts, files,
// times, the report); each host turns them into its own display, with the
// texts of run_progress.h. All calls come on the thread that runs the
// backup, in the order the run reaches them; none may throw.
class RunHost {
public:
    virtual ~RunHost() = default;

    // A point where the user may act. PAUSE and STOPP reach the run only here
    // (through BackupRun::Panel_PauseStoppBackupClick), and a START here calls
    // BackupRun::RahmenPanel_StartBackupClick re-entrantly. While a pause
    // lasts the run calls it again and again until PAUSE is clicked once
    // more; a host may wait there for its next event.
    virtual void processEvents() = 0;

    // Where the run stands. Sent at every change of phase, at the display's
    // pace while searching and copying, and on every PAUSE click.
    virtual void progressChanged(const RunProgress& progress) = 0;

    // A modal information box with one OK button; returns when it is closed.
    virtual void showMessage(const std::string& text) = 0;

    // Asked after a failed copy when "Fehler sofort anzeigen" is ticked: offer
    // Wiederholen / Überspringen / Abbrechen. `reason` is the error's text.
    virtual FailedCopyChoice askAfterFailedCopy(const std::string& source,
                                                const std::string& target,
                                                const std::string& reason) = 0;

    // The target lies on another drive than in the job's last run (`message`
    // names both, and says that nothing was made): true takes the new drive
    // for this job and the run goes on, false ends it before anything is made.
    virtual bool acceptOtherDrive(const std::string& message) = 0;
    // Whether acceptOtherDrive answers yes without asking anyone (halvaro-batch
    // --accept-drive): a trial, which never asks, then goes on as the backup would.
    virtual bool acceptsOtherDriveUnasked() const { return false; }

    // Lines for the debug trace, written while "CheckBox_Debug" is ticked;
    // with `fresh` the trace begins anew with them.
    virtual void debugTrace(const std::vector<std::string>& lines, bool fresh) = 0;

    // The run is over (not sent for AlreadyRunning): the host lets go of the
    // job's controls, and shows the report or the failure.
    virtual void runEnded(const RunEnding& ending) = 0;
};

}  // namespace halvaro::run
