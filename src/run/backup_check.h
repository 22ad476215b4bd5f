#pragma once

#include <cstdint>
#include <string>

#include "run/backup_run.h"
#include "run/run_host.h"
#include "run/run_log.h"
#include "run/run_services.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// What the check of a backup counted.
struct CheckCounters {
    std::int32_t ListedCount = 0;   // the files on the list
    std::int32_t CheckedCount = 0;  // the files looked at before the end
    std::int32_t FineCount = 0;     // read back equal to their checksum
    std::int32_t ChangedCount = 0;  // read back different
    std::int32_t MissingCount = 0;  // not there, or no file at their place
    std::int32_t FailedCount = 0;   // could not be read
    std::uint64_t BytesRead = 0;

    // Every file on the list was read back equal.
    bool allFine() const { return FineCount == ListedCount; }
};

// What a click on "Sicherung prüfen" leaves behind.
struct CheckResult {
    // Completed, Stopped, NotStarted (no target folder), AlreadyRunning.
    RunEnd end = RunEnd::AlreadyRunning;
    CheckCounters counters;
    // The backup checked: the target folder, or its newest date folder with a list.
    std::string folder;
    // The backup has no checksum list: nothing was checked.
    bool noList = false;
    // The log as written (empty when the host kept the report).
    RunLog log;

    // The backup is as it was written: a list, and every file on it equal.
    bool inOrder() const { return end == RunEnd::Completed && !noList && counters.allFine(); }
};

// The check of an existing backup of the job: every file on the backup's
// checksum list is read from the drive, past the system's cache, and compared
// with its checksum; the outcome goes to the host as a run's report does, with
// the run's phases (RunPhase::Checking for the files) and PAUSE and STOPP.
// The run's thread only; it shares nothing with a BackupRun.
class BackupCheck {
public:
    explicit BackupCheck(RunServices services);
    ~BackupCheck();
    BackupCheck(const BackupCheck&) = delete;
    BackupCheck& operator=(const BackupCheck&) = delete;

    // The click on "Sicherung prüfen": checks the backup in the target folder
    // of `settings` (with the date folder on, the newest date folder that
    // holds a list) and returns when it is over. Never throws.
    CheckResult Sicherung_PruefenClick(const settings::TBackupSettings& settings);

    // PAUSE (toggles) or STOPP, as for a run.
    void Panel_PauseStoppBackupClick(PauseStopPanel panel);

    bool isRunning() const { return m_running; }
    bool pauseRequested() const { return m_pauseMark; }

private:
    class Pass;
    RunServices m_services;
    // Where the check at hand stands; told to the host again on PAUSE.
    RunProgress m_progress;
    bool m_running = false;
    bool m_pauseMark = false;
    bool m_stopMark = false;
};

}  // namespace halvaro::run
