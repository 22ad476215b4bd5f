#include "run/backup_run.h"

#include <exception>
#include <vector>

#include "fs/file_list.h"
#include "fs/file_search.h"
#include "fs/path_style.h"
#include "run/copy_decision.h"
#include "run/date_time_format.h"
#include "run/exclusion_filter.h"
#include "run/file_collection.h"
#include "run/progress_display.h"
#include "run/run_summary.h"
#include "run/target_folder.h"
#include "run/target_mapping.h"

namespace halvaro::run {
namespace {

int attributeWord(const settings::TBackupSettings& settings) {
    int word = 0;
    if (settings.CheckBox_File_Archiv) word |= fs::kAttrArchive;
    if (settings.CheckBox_File_ReadOnly) word |= fs::kAttrReadOnly;
    if (settings.CheckBox_File_System) word |= fs::kAttrSystem;
    if (settings.CheckBox_File_Hidden) word |= fs::kAttrHidden;
    return word;
}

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
// locking of the window to its release.
class BackupRun::Pass {
public:
    Pass(BackupRun& owner, settings::TBackupSettings& settings, RunResult& result)
        : m_owner(owner),
          m_services(owner.m_services),
          m_host(owner.m_services.host),
          m_settings(settings),
          m_result(result),
          m_log(result.log),
          m_counters(result.counters) {}

    void run() {
        m_start = m_services.clock.localNow();
        m_owner.m_running = true;
        // A click the previous run never saw must not pause or stop this one.
        m_owner.m_pauseMark = false;
        m_owner.m_stopMark = false;
        m_host.showPauseState(false);
        m_host.lockWindow();

        m_log = {"", "Log Start [" + formatDateTime(kLongStamp, m_start) + "]", ""};
        const TargetFolder target =
            prepareTargetFolder(m_services.fileSystem, m_settings, m_start, m_log);
        if (!target.ok) {
            m_host.showMessage(target.errorMessage);
            m_log.clear();
            m_result.end = RunEnd::NotStarted;
            m_owner.returnToIdle(true);
            return;
        }
        m_dateFolder = target.dateFolder;
        m_host.showProgressPanel(m_settings.CheckBox_ShowProgress);

        const std::vector<std::string> files = collectAndFilter();
        m_host.setProgressRange(files.empty() ? 0 : static_cast<int>(files.size()) - 1);
        m_host.setProgressPosition(0);
        m_mode = copyModeFor(m_settings);
        m_owner.m_stopwatch.ZeitMessung(true);
        m_services.random.reseed();

        std::exception_ptr loopError;
        try {
            copyLoop(files);
        } catch (...) {
            loopError = std::current_exception();
        }
        appendSummary(m_log, m_counters, m_services.clock.localNow());
        if (loopError) {
            throw CopyLoopFailure{errorText(loopError)};
        }

        m_owner.m_stopwatch.ZeitMessung(false);
        m_host.showReport(statusLogFromRun(m_log, m_settings.CheckBox_StatusColored, m_start,
                                           m_services.clock.localNow()));
        m_owner.returnToIdle(false);
    }

private:
    std::string now() { return formatDateTime(kLongStamp, m_services.clock.localNow()); }

    void debug(const std::string& line) {
        if (m_settings.CheckBox_Debug) m_host.appendDebugTrace(line);
    }

    std::vector<std::string> collectAndFilter() {
        fs::FileList FileList(m_services.collator);
        m_log.push_back("");
        m_log.push_back("Starte: Dateisuche [" + now() + "]");
        collectFiles(m_services.fileSystem, m_settings, attributeWord(m_settings), FileList,
                     collectionDisplayFor(m_host, m_services.random));
        if (m_settings.CheckBox_Debug) {
            debug("Fertig: Dateisuche [" + now() + "]");
            debug("");
            for (const auto& path : FileList) debug(path);
        }
        m_log.push_back("Fertig: Dateisuche [" + now() + "]");
        m_log.push_back("Anzahl gefundener Dateien: " + std::to_string(FileList.size()));
        m_log.push_back("");
        m_log.push_back("Starte Ausschlussliste [" + now() + "]");

        const std::vector<std::string> removed =
            applyExclusionFilter(m_services.fileSystem, m_services.collator, m_settings, FileList);
        const std::string removedCount =
            "Anzahl ausgeschlossener Dateien: " + std::to_string(removed.size());
        if (m_settings.CheckBox_Debug) {
            debug("Fertig: Ausschlussliste [" + now() + "]");
            debug(removedCount);
            debug("");
            for (const auto& path : removed) debug(path);
        }
        m_log.push_back("Fertig: Ausschlussliste [" + now() + "]");
        m_log.push_back(removedCount);
        m_log.push_back("");
        return FileList.toVector();
    }

    std::string pauseStamp() { return formatDateTime(kPauseStamp, m_services.clock.localNow()); }

    // The pause and stop checks at the head of pass `index`; false ends the loop.
    bool pauseAndStopChecks(int index) {
        if (m_owner.m_pauseMark) {
            m_log.push_back(pauseStamp() + "Kaffepause eingelegt ..");
            while (m_owner.m_pauseMark) m_host.processEvents();
            m_log.push_back(pauseStamp() + ".. Kaffepause beendet :-)");
            m_log.push_back("");
        }
        if (m_owner.m_stopMark) {
            m_log.push_back(pauseStamp() + "Die Kopieraktion wurde bei Datei Nr. " +
                            std::to_string(index + 1) + " durch einen Benutzer abgebrochen!");
            m_log.push_back("");
            m_counters.ProcessedCount = index;
            m_owner.m_pauseMark = false;
            m_owner.m_stopMark = false;
            m_host.showPauseState(false);
            m_result.end = RunEnd::Stopped;
            return false;
        }
        return true;
    }

    void refreshProgress(int index, int count, const std::string& source,
                         const std::string& target) {
        m_host.setStatusCaption(copyStatusCaption(index, count));
        m_host.setSourceFile(source);
        m_host.setTargetFile(target);
        Stopwatch& watch = m_owner.m_stopwatch;
        const TZeitMessung elapsed = watch.ZeitMessung_Get(-1, 100);
        const TZeitMessung projected = watch.ZeitMessung_Get(m_progressPosition, count - 1);
        m_host.setTimeCaption(restZeitCaption(elapsed, projected));
        m_host.processEvents();
    }

    void copyLoop(const std::vector<std::string>& files) {
        const int count = static_cast<int>(files.size());
        m_counters.ProcessedCount = 0;
        m_result.end = RunEnd::Completed;
        for (int i = 0; i < count; ++i) {
            if (!pauseAndStopChecks(i)) return;
            const std::string& source = files[static_cast<std::size_t>(i)];
            const TargetMapping mapping =
                mapTargetPath(m_services.fileSystem, source, m_settings, m_dateFolder);
            if (mapping.passedOver) {
                m_host.showMessage(mapping.message);
                ++m_result.passedOverCount;
                continue;
            }
            if (progressRefreshDue(m_settings, i, m_services.random)) {
                refreshProgress(i, count, source, mapping.targetFileName);
            }
            const FileDecision decision =
                decideAndCopy(m_services.fileSystem, m_host, m_settings, m_mode, source,
                              mapping.targetFileName, m_counters);
            if (!fs::stripped(decision.logText).empty()) {
                m_log.push_back(formatDateTime(kShortStamp, m_services.clock.localNow()) +
                                decision.logText);
            }
            m_host.setProgressPosition(i);
            m_progressPosition = i;
            ++m_counters.ProcessedCount;
            if (decision.cancelled) {
                m_result.end = RunEnd::Cancelled;
                return;
            }
        }
    }

    BackupRun& m_owner;
    RunServices& m_services;
    RunHost& m_host;
    settings::TBackupSettings& m_settings;
    RunResult& m_result;
    RunLog& m_log;
    RunCounters& m_counters;
    LocalDateTime m_start;
    std::string m_dateFolder;
    CopyMode m_mode;
    int m_progressPosition = 0;
};

BackupRun::BackupRun(RunServices services) : m_services(services), m_stopwatch(services.clock) {}

BackupRun::~BackupRun() = default;

RunResult BackupRun::RahmenPanel_StartBackupClick(settings::TBackupSettings& settings) {
    RunHost& host = m_services.host;
    if (settings.CheckBox_Debug) {
        host.clearDebugTrace();
        host.appendDebugTrace("DEBUG Start");
        host.appendDebugTrace("Log Start [" +
                              formatDateTime(kLongStamp, m_services.clock.localNow()) + "]");
    }
    host.setTimeCaption("Die benötigte Zeit wird ermittelt ..");
    RunResult result;
    if (m_running) {
        result.end = RunEnd::AlreadyRunning;
        return result;
    }
    std::string failure;
    try {
        Pass(*this, settings, result).run();
        return result;
    } catch (const CopyLoopFailure& loopFailure) {
        failure = loopFailure.text;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // The run returns to idle: the window is never left locked.
    m_stopwatch.ZeitMessung(false);
    returnToIdle(true);
    result.end = RunEnd::Failed;
    host.showUnexpectedError("Unerwarteter Fehler bei der Sicherung: " + failure);
    return result;
}

void BackupRun::returnToIdle(bool enableStart) {
    m_services.host.unlockWindow(enableStart);
    m_running = false;
}

void BackupRun::Panel_PauseStoppBackupClick(PauseStopPanel panel) {
    if (panel == PauseStopPanel::Stopp) {
        m_stopMark = true;
        return;
    }
    m_pauseMark = !m_pauseMark;
    m_services.host.showPauseState(m_pauseMark);
}

}  // namespace halvaro::run
