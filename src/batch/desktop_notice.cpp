/*
 * Words the desktop notice for a finished or unstarted run: how the run ended picks the summary,
 * while the exit code decides urgency and whether the body points to --status.
 */
#include "batch/desktop_notice.h"

#include "run/run_exit_code.h"

namespace halvaro::batch {

DesktopNotice desktopNoticeFor(const std::string& settingsPath, const run::RunResult& result,
                               int exitCode, const std::string& reason) {
    DesktopNotice notice;
    // Taken from the exit code, not from the result: main also raises the code when a completed
    // run's log could not be printed or saved.
    notice.critical = exitCode != run::kExitAllDone;
    const std::string job = "Sicherung " + settingsPath;
    const std::int32_t failures = run::failureCount(result);
    switch (result.end) {
        case run::RunEnd::AlreadyRunning:
        case run::RunEnd::NotStarted: {
            // Returns early, so a run that never began shows no counters; without a reason the
            // body is the job line alone.
            notice.summary = "Halvaro: Sicherung nicht gestartet";
            // The reason's first line: the rest is in the journal.
            notice.body = job + (reason.empty() ? "" : "\n" + reason.substr(0, reason.find('\n')));
            return notice;
        }
        case run::RunEnd::Stopped:
        case run::RunEnd::Cancelled:
            notice.summary = "Halvaro: Sicherung angehalten";
            break;
        case run::RunEnd::Failed:
            notice.summary = "Halvaro: Sicherung mit unerwartetem Fehler beendet";
            break;
        case run::RunEnd::Completed:
            notice.summary =
                exitCode == run::kExitAllDone ? "Halvaro: Sicherung fehlerfrei"
                : failures == 1               ? "Halvaro: Sicherung mit 1 Fehler"
                                : "Halvaro: Sicherung mit " + std::to_string(failures) + " Fehlern";
            break;
    }
    const run::RunCounters& c = result.counters;
    // For example "12 kopiert, 1 Fehler. Mehr: halvaro-batch --status" below the job line.
    notice.body = job + "\n" + std::to_string(c.CopiedCount) + " kopiert, " +
                  std::to_string(failures) + " Fehler" +
                  (exitCode == run::kExitAllDone ? "" : ". Mehr: halvaro-batch --status");
    return notice;
}

}  // namespace halvaro::batch
