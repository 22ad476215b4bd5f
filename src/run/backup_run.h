#pragma once

#include <cstdint>
#include <memory>

#include "run/job_state.h"
#include "run/run_counters.h"
#include "run/run_host.h"
#include "run/run_log.h"
#include "run/run_progress.h"
#include "run/run_services.h"
#include "run/stopwatch.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// What a START click leaves behind.
struct RunResult {
    RunEnd end = RunEnd::AlreadyRunning;
    RunCounters counters;
    // Files passed over because their target base folder could not be made.
    std::int32_t passedOverCount = 0;
    // Source folders left out: missing, unreadable, or with a path too long.
    std::int32_t leftOutCount = 0;
    // With "Kopien prüfen": the backup's checksum list could not be read or
    // written (its line in the log says why).
    bool checksumListFailed = false;
    // The run's log as written (empty for AlreadyRunning and NotStarted, and
    // when the host kept the report, which holds the same lines).
    RunLog log;
};

// The two command panels of the progress panel.
enum class PauseStopPanel { Pause, Stopp };

// The backup run: the START handler and the PAUSE/STOPP handler of the window.
// One object for the program's life; it holds the run marker and the pause
// and stop marks. Single-threaded: every call comes on the thread that runs
// the backup (clicks arrive through RunHost::processEvents).
class BackupRun {
public:
    explicit BackupRun(RunServices services);
    ~BackupRun();
    BackupRun(const BackupRun&) = delete;
    BackupRun& operator=(const BackupRun&) = delete;

    // The START click: runs the whole backup of `settings` and returns when it
    // is over. The run may change `settings` (it appends a separator to source
    // folder entries that lack one). Called while a run is active it only
    // resets the time caption (and the debug trace when ticked) and returns
    // AlreadyRunning. Never throws: an unexpected error still writes the
    // summary into the log, ends the run with RunEnd::Failed and its text.
    // A Trial takes every decision of the backup and writes nothing: its log
    // holds the backup's lines behind kTrialMark, under kTrialHeadLine, and
    // kTrialCaption above the summary, whose counts are the backup's; it asks
    // nothing after a failed copy and keeps no record among the job's state.
    RunResult RahmenPanel_StartBackupClick(settings::TBackupSettings& settings,
                                           RunKind kind = RunKind::Backup);

    // A click on PAUSE (toggles the pause mark) or STOPP (sets the stop mark).
    // The copy loop acts on the marks at the head of its next pass and between
    // the pieces of a long file.
    void Panel_PauseStoppBackupClick(PauseStopPanel panel);

    // True while a run is active (the run marker is set).
    bool isRunning() const { return m_running; }
    bool pauseRequested() const { return m_pauseMark; }
    bool stopRequested() const { return m_stopMark; }

private:
    class Pass;
    // Tells the host where the run stands now.
    void report();
    // Notes the run in the job's state, clears the run marker and tells the
    // host how the run ended.
    void finish(const RunEnding& ending, const RunResult& result);

    RunServices m_services;
    Stopwatch m_stopwatch;
    RunProgress m_progress;
    // The job's state, read at the start of a run and written at its end.
    JobState m_state;
    LocalDateTime m_runStart;
    bool m_running = false;
    bool m_pauseMark = false;
    bool m_stopMark = false;
};

}  // namespace halvaro::run
