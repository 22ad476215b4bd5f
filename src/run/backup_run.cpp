#include "run/backup_run.h"

#include <exception>
#include <utility>

#include "fs/file_list.h"
#include "fs/path_style.h"
#include "run/checksum_list.h"
#include "run/copy_decision.h"
#include "run/copy_policy.h"
#include "run/date_time_format.h"
#include "run/error_messages.h"
#include "run/file_progress.h"
#include "run/held_copies.h"
#include "run/job_state.h"
#include "run/printable.h"
#include "run/progress_display.h"
#include "run/run_control.h"
#include "run/run_summary.h"
#include "run/search_phase.h"
#include "run/target_folder.h"
#include "run/target_mapping.h"
#include "run/target_names.h"
#include "run/trial_lines.h"

namespace halvaro::run {
namespace {

// How many lines of the log a front end that takes them as the run goes gets at once.
constexpr std::size_t kLinesHandedOver = 1024;

// Carries an unexpected error out of the copy loop after the summary is written.
struct CopyLoopFailure {
    std::string text;
};

std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unbekannte Ausnahme";
    }
}

}  // namespace

// One START click that got past the run marker: the run's state from the
// moment it holds the job to its end.
class BackupRun::Pass final : private RunControl {
public:
    Pass(BackupRun& owner, settings::TBackupSettings& settings, RunResult& result, RunKind kind)
        : m_owner(owner),
          m_services(owner.m_services),
          m_host(owner.m_services.host),
          m_progress(owner.m_progress),
          m_settings(settings),
          m_result(result),
          m_log(result.log),
          m_counters(result.counters),
          m_trial(kind == RunKind::Trial),
          m_fileProgress(owner.m_progress, owner.m_stopwatch, owner.m_services.clock,
                         owner.m_services.fileSystem, *this) {}

    void run() {
        // Nothing the file system keeps open or learns for this run outlives it.
        // A trial keeps no record of temporaries among the user's state files
        // and clears none that a killed backup left on the target.
        m_scope = m_services.fileSystem.beginRun(m_trial ? std::string() : m_services.jobName);
        m_start = m_services.clock.localNow();
        m_owner.m_running = true;
        // A click the previous run never saw must not pause or stop this one.
        m_owner.m_pauseMark = false;
        m_owner.m_stopMark = false;
        m_progress.showProgress = m_settings.CheckBox_ShowProgress;
        enterPhase(RunPhase::Preparing);

        m_owner.m_runStart = m_start;

        m_log = {"", "Log Start [" + formatDateTime(kLongStamp, m_start) + "]"};
        if (m_trial) m_log.push_back(kTrialHeadLine);
        m_log.push_back("");
        TargetDriveCheck drive{m_owner.m_state.drive, m_owner.m_state.drivePath, false};
        m_targetFolder = prepareOrPlanTarget(drive);
        // The question names the drives: the user takes the new one, or nothing is made.
        // A trial asks nothing: it only reports, as the real run would end without the
        // user's yes, unless that yes was given beforehand.
        const bool otherDrive = !m_targetFolder.ok && m_targetFolder.otherDrive;
        const bool ask = !m_trial || m_host.acceptsOtherDriveUnasked();
        if (otherDrive && !ask) m_host.showMessage(m_targetFolder.errorMessage);
        if (otherDrive && ask && m_host.acceptOtherDrive(m_targetFolder.errorMessage)) {
            drive.acceptOther = true;
            m_targetFolder = prepareOrPlanTarget(drive);
        }
        if (!m_targetFolder.ok) {
            if (!m_targetFolder.otherDrive) m_host.showMessage(m_targetFolder.errorMessage);
            m_log.clear();
            m_result.end = RunEnd::NotStarted;
            m_owner.finish({RunEnd::NotStarted, nullptr, {}}, m_result);
            return;
        }
        // The target is reached: its drive is the job's from now on.
        m_owner.m_state.drive = m_targetFolder.drive;
        m_owner.m_state.drivePath = m_targetFolder.drivePath;
        m_target = m_targetFolder.traits;
        enterPhase(RunPhase::Searching);

        FileSizes sizes;
        const fs::FileList files =
            SearchPhase(m_services, m_settings, m_progress, *this, m_log, m_result.leftOutCount)
                .run(m_target, sizes);
        m_fileProgress.projectFrom(files, std::move(sizes));
        m_progress.fileCount = static_cast<int>(files.size());
        enterPhase(RunPhase::Copying);
        m_mode = copyModeFor(m_settings, m_target);
        // A trial only reports where a backup would ask, and makes no copy to read back.
        if (m_trial) {
            m_mode.askOnError = false;
            m_mode.verify = false;
        }
        if (m_mode.verify) loadChecksums();
        m_owner.m_stopwatch.ZeitMessung(true);
        m_services.random.reseed();

        std::exception_ptr loopError;
        try {
            copyLoop(files);
        } catch (...) {
            loopError = std::current_exception();
        }
        if (m_trial) {
            m_log.push_back("");
            m_log.push_back(kTrialCaption);
        }
        // What was verified lands in the list also when the run stopped or failed.
        if (m_mode.verify) saveChecksums();
        appendSummary(m_log, m_counters, m_services.clock.localNow(), m_mode.verify);
        if (loopError) {
            throw CopyLoopFailure{errorText(loopError)};
        }

        m_owner.m_stopwatch.ZeitMessung(false);
        // The drives are free before the report shows: a user may unplug them then.
        m_targetFolder.root.reset();
        m_scope.reset();
        StatusLog report = statusLogFromRun(std::move(m_log), m_settings.CheckBox_StatusColored,
                                            m_start, m_services.clock.localNow());
        m_owner.finish({m_result.end, &report, {}}, m_result);
        m_log = runLogOf(std::move(report));
    }

private:
    void enterPhase(RunPhase phase) override {
        m_progress.phase = phase;
        m_progress.place.clear();
        m_owner.report();
    }

    void report() override { m_owner.report(); }

    bool letUserAct() override {
        m_host.processEvents();
        return !m_owner.m_stopMark;
    }

    bool waitOutPause() override {
        pauseIfAsked();
        return !m_owner.m_stopMark;
    }

    std::string pauseStamp() { return formatDateTime(kPauseStamp, m_services.clock.localNow()); }

    // Waits out a pause asked for, its begin and end in the log; its time
    // is no copying time.
    void pauseIfAsked() {
        if (!m_owner.m_pauseMark) return;
        m_log.push_back(pauseStamp() + "Kaffepause eingelegt ..");
        m_owner.m_stopwatch.pauseBegins();
        while (m_owner.m_pauseMark) m_host.processEvents();
        m_owner.m_stopwatch.pauseEnds();
        m_log.push_back(pauseStamp() + ".. Kaffepause beendet :-)");
        m_log.push_back("");
    }

    // Ends the run by STOPP at file `index`, which is not counted as handled.
    void stopAt(int index) {
        m_log.push_back(pauseStamp() + "Die Kopieraktion wurde bei Datei Nr. " +
                        std::to_string(index + 1) + " durch einen Benutzer abgebrochen!");
        m_log.push_back("");
        m_counters.ProcessedCount = index;
        m_owner.m_pauseMark = false;
        m_owner.m_stopMark = false;
        m_result.end = RunEnd::Stopped;
    }

    // The pause and stop checks at the head of pass `index`; false ends the loop.
    bool pauseAndStopChecks(int index) {
        pauseIfAsked();
        if (!m_owner.m_stopMark) return true;
        stopAt(index);
        return false;
    }

    bool record(int index, const FileDecision& decision) override {
        if (decision.stopped) {
            stopAt(index);
            return false;
        }
        if (!fs::stripped(decision.logText).empty()) {
            m_log.push_back(formatDateTime(kShortStamp, m_services.clock.localNow()) +
                            (m_trial ? kTrialMark : "") + decision.logText);
            handOverLines();
        }
        m_progress.position = index;
        ++m_counters.ProcessedCount;
        if (decision.cancelled) {
            m_result.end = RunEnd::Cancelled;
            return false;
        }
        return true;
    }

    void logLine(const std::string& text) {
        m_log.push_back(formatDateTime(kShortStamp, m_services.clock.localNow()) + text);
    }

    // The list of the backup this run writes into, as it stands.
    void loadChecksums() {
        const fs::Error error =
            loadChecksumList(*m_targetFolder.root, m_targetFolder.relativeBase, false, m_checksums);
        if (error.ok() || error.is(fs::ErrorKind::NotFound)) return;
        // Written anew it would lose the entries of the files not copied now.
        m_checksumsUnreadable = true;
        m_result.checksumListFailed = true;
        logLine(errorLine(printable(m_targetFolder.Save_Path + kChecksumListName), error) +
                " Die Prüfsummenliste bleibt, wie sie ist.");
    }

    void saveChecksums() {
        if (!m_checksumsChanged || m_checksumsUnreadable) return;
        if (const fs::Error error =
                saveChecksumList(*m_targetFolder.root, m_targetFolder.relativeBase, m_checksums);
            error.failed()) {
            m_result.checksumListFailed = true;
            logLine(errorLine(printable(m_targetFolder.Save_Path + kChecksumListName), error));
        }
    }

    // A copy read back equal, published: its checksum goes into the list.
    void takeVerified(const fs::VerifiedCopy& copy) {
        ++m_counters.VerifiedCount;
        const std::string& base = m_targetFolder.relativeBase;
        const std::string name = copy.to.starts_with(base) ? copy.to.substr(base.size()) : copy.to;
        if (name == kChecksumListName && !m_checksumsUnreadable) {
            // A copy now stands under the list's name: the list must not replace it.
            m_checksumsUnreadable = true;
            m_result.checksumListFailed = true;
            logLine(errorLine(printable(m_targetFolder.Save_Path + kChecksumListName),
                              fs::kNotAChecksumList));
        } else if (m_checksums.set(name, copy.hash)) {
            m_checksumsChanged = true;
        }
        if (!copy.pastCache && !m_cacheHinted) {
            m_cacheHinted = true;
            logLine(
                "Hinweis: Das Ziellaufwerk lässt sich nicht am Zwischenspeicher des Systems "
                "vorbei lesen (FUSE-Laufwerk oder Arbeitsspeicher); die Kopien wurden mit dem "
                "verglichen, was das System von ihnen hält.");
        }
    }

    bool recordCopy(int index, const std::string& source, const fs::Error& result) override {
        return record(index, copyOutcome(m_settings, source, result, m_counters));
    }

    // Hands the lines written so far over to the front end that asked for
    // them as the run goes, once enough have come together.
    void handOverLines() {
        if (!m_services.linesWritten || m_log.size() < kLinesHandedOver) return;
        m_services.linesWritten(m_log);
        m_log.clear();
    }

    void copyLoop(const fs::FileList& files) {
        // A trial has nothing to write on workers.
        HeldCopies held(m_trial ? CopyPolicy{} : copyPolicyFor(m_mode, m_services.fileSystem),
                        m_services.fileSystem, *m_targetFolder.root, m_mode, m_fileProgress, *this);
        try {
            copyFiles(files, held);
        } catch (...) {
            // The files decided before the failure still land and count.
            held.recordDone(true);
            throw;
        }
        held.recordDone(true);
    }

    void copyFiles(const fs::FileList& files, HeldCopies& held) {
        const int count = static_cast<int>(files.size());
        TargetNames names(m_target.foldsCase);
        TargetMapper mapper;
        m_counters.ProcessedCount = 0;
        m_result.end = RunEnd::Completed;
        // STOPP during a search that found nothing: the stop still ends the run in its words.
        if (count == 0 && !pauseAndStopChecks(0)) return;
        for (int i = 0; i < count; ++i) {
            // PAUSE and STOPP hand nothing more out and wait for the copies running.
            held.recordDone(m_owner.m_pauseMark || m_owner.m_stopMark);
            if (!pauseAndStopChecks(i)) return;
            if (!copyFile(held, mapper, names, i, files.file(static_cast<std::size_t>(i)))) return;
        }
    }

    // Maps file `index`, decides on it and writes what the decision asks for;
    // false when it ends the loop.
    bool copyFile(HeldCopies& held, TargetMapper& mapper, TargetNames& names, int index,
                  const fs::CollectedFile& file) {
        const std::string& source = file.path;
        held.enterFolder(
            mapper.relativeDirectory(m_services.fileSystem, m_targetFolder, source, m_settings));
        TargetMapping mapping =
            mapper.map(m_services.fileSystem, m_targetFolder, source, m_settings);
        makeTargetFolders(m_targetFolder, mapping, m_services.fileSystem.pathStyle());
        if (mapping.passedOver) {
            m_host.showMessage(mapping.message);
            ++m_result.passedOverCount;
            return true;
        }
        if (progressRefreshDue(m_settings, index, m_services.random)) {
            m_fileProgress.refresh(index, source, mapping.targetFileName);
        }
        const int twinNumber = names.take(mapping.targetFileName);
        if (mapping.unholdable.failed()) {
            return held.recordOrHold(
                index, source, countFailure(m_settings, source, mapping.unholdable, m_counters));
        }
        if (twinNumber > 0) held.moveToTwinPlace(mapping, twinNumber);
        held.settle(mapping);
        CopyPlan plan = planCopy(m_services.fileSystem, m_settings, m_mode, file, mapping,
                                 twinNumber > 0, m_counters);
        if (plan.decided) return held.recordOrHold(index, source, std::move(*plan.decided));
        if (m_mode.verify) {
            plan.request.verified = [this](const fs::VerifiedCopy& copy) { takeVerified(copy); };
        }
        return writeCopy(held, index, source, mapping, std::move(plan.request));
    }

    // The writing the decision on file `index` asks for: on the workers when
    // they take copies, else here, and in a trial only its plan; false when
    // it ends the loop.
    bool writeCopy(HeldCopies& held, int index, const std::string& source,
                   const TargetMapping& mapping, fs::CopyRequest request) {
        if (m_targetFolder.plan != nullptr) {
            return held.recordOrHold(index, source,
                                     trialCopy(m_services.fileSystem, *m_targetFolder.plan,
                                               m_settings, source, request, m_counters));
        }
        if (held.handsOut()) return held.write(index, source, mapping, std::move(request));
        request.progress = m_fileProgress.follow(index, source, mapping.targetFileName);
        return record(
            index, run::writeCopy(m_services.fileSystem, *m_targetFolder.root, m_host, m_settings,
                                  m_mode, source, request, mapping.targetFileName, m_counters));
    }

    // A trial looks at the target alone; a backup makes it.
    TargetFolder prepareOrPlanTarget(const TargetDriveCheck& drive) {
        return m_trial
                   ? planTargetFolder(m_services.fileSystem, m_settings, m_start, m_log, drive)
                   : prepareTargetFolder(m_services.fileSystem, m_settings, m_start, m_log, drive);
    }

    BackupRun& m_owner;
    RunServices& m_services;
    std::unique_ptr<fs::RunScope> m_scope;
    RunHost& m_host;
    RunProgress& m_progress;
    settings::TBackupSettings& m_settings;
    RunResult& m_result;
    RunLog& m_log;
    RunCounters& m_counters;
    const bool m_trial;
    LocalDateTime m_start;
    TargetFolder m_targetFolder;
    fs::TargetTraits m_target;
    CopyMode m_mode;
    FileProgress m_fileProgress;
    // With verification: the backup's checksum list, whether it changed, and
    // whether the old one could not be read.
    ChecksumList m_checksums;
    bool m_checksumsChanged = false;
    bool m_checksumsUnreadable = false;
    // The hint on a drive read through the cache stands once in the log.
    bool m_cacheHinted = false;
};

BackupRun::BackupRun(RunServices services) : m_services(services), m_stopwatch(services.clock) {}

BackupRun::~BackupRun() = default;

RunResult BackupRun::RahmenPanel_StartBackupClick(settings::TBackupSettings& settings,
                                                  RunKind kind) {
    RunHost& host = m_services.host;
    if (settings.CheckBox_Debug) {
        host.debugTrace(
            {"DEBUG Start",
             "Log Start [" + formatDateTime(kLongStamp, m_services.clock.localNow()) + "]"},
            true);
    }
    RunResult result;
    if (m_running) {
        // Only the time caption starts over; the run goes on undisturbed.
        RunProgress restarted = m_progress;
        restarted.phase = RunPhase::Starting;
        host.progressChanged(restarted);
        result.end = RunEnd::AlreadyRunning;
        return result;
    }
    m_progress = RunProgress{};
    m_progress.kind = kind;
    report();
    m_runStart = m_services.clock.localNow();
    m_state = loadJobState(m_services.fileSystem, m_services.jobName);
    std::string failure;
    try {
        Pass(*this, settings, result, kind).run();
        return result;
    } catch (const CopyLoopFailure& loopFailure) {
        failure = loopFailure.text;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // The run returns to idle: the window is never left locked.
    m_stopwatch.ZeitMessung(false);
    result.end = RunEnd::Failed;
    finish({RunEnd::Failed, nullptr, "Unerwarteter Fehler bei der Sicherung: " + failure}, result);
    return result;
}

void BackupRun::report() {
    m_progress.pauseRequested = m_pauseMark;
    m_services.host.progressChanged(m_progress);
}

void BackupRun::finish(const RunEnding& ending, const RunResult& result) {
    // The state is written before the host hears of the end, so what it shows is the new.
    // A trial leaves no trace: the job's last run and its drive stay as they were.
    if (!m_services.jobName.empty() && m_progress.kind != RunKind::Trial) {
        recordRun(m_state, result, m_runStart, m_services.clock.localNow());
        // A state that cannot be written changes nothing of the run's own result.
        static_cast<void>(saveJobState(m_services.fileSystem, m_services.jobName, m_state));
    }
    m_running = false;
    m_progress = RunProgress{};
    m_services.host.runEnded(ending);
}

void BackupRun::Panel_PauseStoppBackupClick(PauseStopPanel panel) {
    if (panel == PauseStopPanel::Stopp) {
        m_stopMark = true;
        return;
    }
    m_pauseMark = !m_pauseMark;
    report();
}

}  // namespace halvaro::run
