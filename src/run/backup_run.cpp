#include "run/backup_run.h"

#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "fs/case_fold.h"
#include "fs/file_copy.h"
#include "fs/file_list.h"
#include "fs/file_search.h"
#include "fs/path_style.h"
#include "run/copy_decision.h"
#include "run/copy_queue.h"
#include "run/date_time_format.h"
#include "run/error_messages.h"
#include "run/exclusion_filter.h"
#include "run/file_collection.h"
#include "run/printable.h"
#include "run/progress_display.h"
#include "run/run_summary.h"
#include "run/target_folder.h"
#include "run/target_mapping.h"
#include "run/target_names.h"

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

// How often the middle of a long file shows its progress and lets the user act:
// often enough that PAUSE and STOPP act at once, seldom enough to cost nothing.
constexpr std::int64_t kPieceCheckInterval = 50'000'000;  // nanoseconds

// Files up to this size are copied on worker threads, in one piece without
// progress of their own; at most kHeldFiles files wait for their line, so
// that PAUSE and STOPP wait for no more than a long file's piece.
constexpr std::uint64_t kHandedOutSize = std::uint64_t{128} << 10;
constexpr std::size_t kHeldFiles = 32;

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
class BackupRun::Pass {
public:
    Pass(BackupRun& owner, settings::TBackupSettings& settings, RunResult& result)
        : m_owner(owner),
          m_services(owner.m_services),
          m_host(owner.m_services.host),
          m_progress(owner.m_progress),
          m_settings(settings),
          m_result(result),
          m_log(result.log),
          m_counters(result.counters) {}

    void run() {
        // Nothing the file system keeps open or learns for this run outlives it.
        m_scope = m_services.fileSystem.beginRun(m_services.jobName);
        m_start = m_services.clock.localNow();
        m_owner.m_running = true;
        // A click the previous run never saw must not pause or stop this one.
        m_owner.m_pauseMark = false;
        m_owner.m_stopMark = false;
        m_progress.showProgress = m_settings.CheckBox_ShowProgress;
        enterPhase(RunPhase::Preparing);

        m_log = {"", "Log Start [" + formatDateTime(kLongStamp, m_start) + "]", ""};
        m_targetFolder = prepareTargetFolder(m_services.fileSystem, m_settings, m_start, m_log);
        if (!m_targetFolder.ok) {
            m_host.showMessage(m_targetFolder.errorMessage);
            m_log.clear();
            m_result.end = RunEnd::NotStarted;
            m_owner.finish({RunEnd::NotStarted, nullptr, {}});
            return;
        }
        m_target = m_targetFolder.traits;
        enterPhase(RunPhase::Searching);

        const fs::FileList files = collectAndFilter();
        noteFilesTooLarge(files);
        m_progress.fileCount = static_cast<int>(files.size());
        enterPhase(RunPhase::Copying);
        m_mode = copyModeFor(m_settings, m_target);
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
        // The drives are free before the report shows: a user may unplug them then.
        m_targetFolder.root.reset();
        m_scope.reset();
        StatusLog report = statusLogFromRun(std::move(m_log), m_settings.CheckBox_StatusColored,
                                            m_start, m_services.clock.localNow());
        m_owner.finish({m_result.end, &report, {}});
        // The host kept the report's lines, or they are the run's log again, as written.
        m_log = std::move(report.lines);
        if (!m_log.empty()) {
            m_log.pop_back();  // "Gesamtdauer [", and the empty line before it
            m_log.pop_back();
            for (std::size_t i = 0; i < m_log.size(); ++i) m_log.setFormat(i, {});
        }
    }

private:
    std::string now() { return formatDateTime(kLongStamp, m_services.clock.localNow()); }

    void enterPhase(RunPhase phase) {
        m_progress.phase = phase;
        m_progress.place.clear();
        m_owner.report();
    }

    void debug(const std::vector<std::string>& lines) {
        if (m_settings.CheckBox_Debug) m_host.debugTrace(lines, false);
    }

    // Shows where the search is, at the pace of the search's display.
    // A folder the search had to leave out: one line in the error colour, and
    // the run no longer counts as complete.
    void leftOut(const std::string& folder, int code, const std::string& why) {
        m_log.push_back(errorLine(printable(folder), code, why));
        ++m_result.leftOutCount;
    }

    // Shows where the search is, at the pace of the search's display; tells of
    // folders left out; never enters the target folder; ends on STOPP.
    CollectionObserver searchObserver() {
        CollectionObserver observer;
        observer.folderBegins = [this](const std::string& folder) {
            m_progress.place = folder;
            m_owner.report();
        };
        observer.folderMissing = [this](const std::string& folder) {
            leftOut(folder, kSourceFolderMissing.code(), kSourceFolderMissing.text());
        };
        observer.search.unreadable = [this](const std::string& folder, const fs::Error& error) {
            leftOut(folder, error.code(),
                    error.is(fs::ErrorKind::NameTooLong)
                        ? "Der Pfad ist länger, als das System erlaubt, nichts daraus gesichert"
                        : "Der Ordner kann nicht gelesen werden, nichts daraus gesichert: " +
                              error.text());
        };
        observer.search.entryReached = [this](const std::string& place) {
            if (!searchDisplayDue(m_services.random)) return true;
            m_progress.place = place;
            m_owner.report();
            m_host.processEvents();
            return !m_owner.m_stopMark;
        };
        if (fs::FileId target; m_services.fileSystem.folderId(m_settings.Panel_Path, target)) {
            observer.search.excluded.push_back(target);
        }
        observer.search.excludedMet = [this, told = false](const std::string& folder) mutable {
            if (std::exchange(told, true)) return;
            m_log.push_back("Hinweis: Der Zielordner " + printable(folder) +
                            " liegt in einem Quellordner und wird nicht mitgesichert.");
        };
        return observer;
    }

    fs::FileList collectAndFilter() {
        fs::FileList FileList(m_services.collator);
        m_log.push_back("");
        m_log.push_back("Starte: Dateisuche [" + now() + "]");
        CollectionObserver observer = searchObserver();
        collectFiles(m_services.fileSystem, m_settings, attributeWord(m_settings), FileList,
                     observer);
        enterPhase(RunPhase::Filtering);
        if (m_settings.CheckBox_Debug) {
            std::vector<std::string> lines = {"Fertig: Dateisuche [" + now() + "]", ""};
            for (const auto& [path, identity] : FileList) lines.push_back(printable(path));
            debug(lines);
        }
        m_log.push_back("Fertig: Dateisuche [" + now() + "]");
        m_log.push_back("Anzahl gefundener Dateien: " + std::to_string(FileList.size()));
        m_log.push_back("");
        m_log.push_back("Starte Ausschlussliste [" + now() + "]");

        std::vector<std::string> removed =
            applyExclusionFilter(m_services.fileSystem, m_services.collator, m_settings, FileList);
        const std::string removedCount =
            "Anzahl ausgeschlossener Dateien: " + std::to_string(removed.size());
        if (m_settings.CheckBox_Debug) {
            std::vector<std::string> lines = {"Fertig: Ausschlussliste [" + now() + "]",
                                              removedCount, ""};
            for (const std::string& path : removed) lines.push_back(printable(path));
            debug(lines);
        }
        m_log.push_back("Fertig: Ausschlussliste [" + now() + "]");
        m_log.push_back(removedCount);
        m_log.push_back("");
        return FileList;
    }

    // On a target that holds files up to a size (FAT32), one line before the
    // copy tells how many collected files are larger; each fails on its own.
    void noteFilesTooLarge(const fs::FileList& files) {
        if (m_target.maxFileSize == UINT64_MAX) return;
        std::size_t tooLarge = 0;
        for (const auto& [path, identity] : files) {
            const std::optional<std::uint64_t> size =
                m_services.fileSystem.fileSize(std::string(path));
            if (size && *size > m_target.maxFileSize) ++tooLarge;
        }
        if (tooLarge == 0) return;
        m_log.push_back("Hinweis: Das Ziellaufwerk (" + m_target.name +
                        ") nimmt keine Dateien ab 4 GiB auf; " + std::to_string(tooLarge) +
                        (tooLarge == 1 ? " Datei wird" : " Dateien werden") + " nicht kopiert.");
        m_log.push_back("");
    }

    std::string pauseStamp() { return formatDateTime(kPauseStamp, m_services.clock.localNow()); }

    // Waits out a pause asked for, its begin and end in the log.
    void pauseIfAsked() {
        if (!m_owner.m_pauseMark) return;
        m_log.push_back(pauseStamp() + "Kaffepause eingelegt ..");
        while (m_owner.m_pauseMark) m_host.processEvents();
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

    // Puts file `index` into the progress, with the times as they stand now.
    void showFile(int index, const std::string& source, const std::string& target) {
        Stopwatch& watch = m_owner.m_stopwatch;
        m_progress.fileIndex = index;
        m_progress.source = source;
        m_progress.target = target;
        m_progress.elapsed = watch.ZeitMessung_Get(-1, 100);
        m_progress.projected = watch.ZeitMessung_Get(m_progress.position, m_progress.fileCount - 1);
        m_progress.bytesDone = 0;
        m_progress.bytesTotal = 0;
    }

    void refreshProgress(int index, const std::string& source, const std::string& target) {
        showFile(index, source, target);
        m_owner.report();
        m_host.processEvents();
    }

    // File `index` at `written` of its `size` bytes, with the times projected from them.
    void showPiece(int index, const std::string& source, const std::string& target,
                   std::uint64_t written, std::uint64_t size) {
        if (m_progress.fileIndex != index) showFile(index, source, target);
        m_progress.bytesDone = written;
        m_progress.bytesTotal = size;
        m_progress.runBytes = m_bytesCopied + written;
        m_progress.elapsed = m_owner.m_stopwatch.ZeitMessung_Get(-1, 100);
        m_progress.projected = projectedFromBytes(m_progress);
        m_owner.report();
    }

    // True at most once in kPieceCheckInterval.
    bool pieceCheckDue() {
        const std::int64_t now = m_services.clock.monotonicNanoseconds();
        if (now < m_nextPieceCheck) return false;
        m_nextPieceCheck = now + kPieceCheckInterval;
        return true;
    }

    // Follows the copy of file `index` piece by piece. In the middle of the
    // file, when a check is due, it shows how far the file is (with
    // ShowProgress), lets the user act, waits out a pause and answers false on
    // STOPP; the last piece is only counted.
    fs::CopyProgress pieceProgress(int index, const std::string& source,
                                   const std::string& target) {
        return [this, index, &source, &target](std::uint64_t written, std::uint64_t size) {
            if (written >= size) {
                m_bytesCopied += written;
                return true;
            }
            if (!pieceCheckDue()) return true;
            if (m_settings.CheckBox_ShowProgress) showPiece(index, source, target, written, size);
            m_host.processEvents();
            pauseIfAsked();
            return !m_owner.m_stopMark;
        };
    }

    // Enters the decision on file `index` in the log and the counters; false
    // when it ends the loop.
    bool record(int index, const FileDecision& decision) {
        if (decision.stopped) {
            stopAt(index);
            return false;
        }
        if (!fs::stripped(decision.logText).empty()) {
            m_log.push_back(formatDateTime(kShortStamp, m_services.clock.localNow()) +
                            decision.logText);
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

    // Hands the lines written so far over to the front end that asked for
    // them as the run goes, once enough have come together.
    void handOverLines() {
        if (!m_services.linesWritten || m_log.size() < kLinesHandedOver) return;
        m_services.linesWritten(m_log);
        m_log.clear();
    }

    // Records a file that was held: a handed-out copy is published now.
    void recordHeld(const CopyQueue::Entry& entry) {
        if (entry.decision) {
            record(entry.index, *entry.decision);
            return;
        }
        const fs::Error result = entry.copy->finish();
        if (result.ok()) m_bytesCopied += entry.copy->size();
        record(entry.index, copyOutcome(m_settings, entry.source, result, m_counters));
    }

    // Records the files held whose outcome is there, with `all` every one,
    // waiting for the copies written meanwhile.
    void recordHeld(CopyQueue& queue, bool all) {
        while (std::optional<CopyQueue::Entry> entry = queue.take(all)) recordHeld(*entry);
    }

    // Once kHeldFiles files are held: waits until half the copies are written
    // and records what is done, the first file held at least.
    void makeRoom(CopyQueue& queue) {
        if (!queue.full()) return;
        queue.awaitRoom();
        recordHeld(queue, false);
        // A copy that takes long at the head is waited for.
        while (queue.full()) recordHeld(*queue.take(true));
    }

    // Records a file decided without a copy, or holds it behind the copies
    // held; false when it ends the loop.
    bool recordOrHold(CopyQueue& queue, int index, const std::string& source,
                      FileDecision decision) {
        if (queue.empty()) return record(index, decision);
        queue.addDecided(index, source, std::move(decision));
        makeRoom(queue);
        return true;
    }

    // A target name as the target tells names apart.
    std::string targetKey(const std::string& relativeName) const {
        return m_target.foldsCase ? fs::foldCase(relativeName) : relativeName;
    }

    // Whether a copy held may land at `relativeName`: the same name, or, when
    // copies go beside existing files, a name such a copy takes.
    bool mayMeetHeldCopy(const CopyQueue& queue, const std::string& relativeName) const {
        const std::string key = targetKey(relativeName);
        return queue.holds(key) ||
               (m_mode.collision == fs::CollisionRule::RenameBeside &&
                key.find(targetKey(fs::copyNameBeside("", 1))) != std::string::npos);
    }

    // Whether a copy held is to land as a file where `folder` (relative,
    // ending in a separator) or one of the folders above it must stand.
    bool holdsAFileOnThePathOf(const CopyQueue& queue, const std::string& folder) const {
        const char separator = fs::separator(m_services.fileSystem.pathStyle());
        for (std::size_t slash = folder.find(separator); slash != std::string::npos;
             slash = folder.find(separator, slash + 1)) {
            if (queue.holds(targetKey(folder.substr(0, slash)))) return true;
        }
        return false;
    }

    // Moves twin `number` (see TargetNames) of `mapping`'s name to its own
    // place, looked at once the copies held have landed.
    void moveToTwinPlace(CopyQueue& queue, TargetMapping& mapping, int number) {
        if (!queue.empty()) recordHeld(queue, true);
        const fs::PathStyle style = m_services.fileSystem.pathStyle();
        mapping.relativeFileName = twinPlace(mapping.relativeFileName, number, style);
        mapping.targetFileName = std::string(fs::directoryPart(mapping.targetFileName, style)) +
                                 std::string(fs::namePart(mapping.relativeFileName, style));
        mapping.there = m_targetFolder.root->entry(mapping.relativeFileName);
    }

    // Decides file `index` and copies it, a small file on a worker thread;
    // false when it ends the loop. Its line comes after those of the files
    // held. What a held copy may still change at the target is waited for
    // first: its target name (a name taken twice, a copy-beside name).
    bool handOut(CopyQueue& queue, int index, const fs::CollectedFile& file, TargetMapping& mapping,
                 bool twin) {
        const std::string& source = file.path;
        if (!queue.empty() && mayMeetHeldCopy(queue, mapping.relativeFileName)) {
            recordHeld(queue, true);
            mapping.there = m_targetFolder.root->entry(mapping.relativeFileName);
        }
        CopyPlan plan =
            planCopy(m_services.fileSystem, m_settings, m_mode, file, mapping, twin, m_counters);
        if (plan.decided) return recordOrHold(queue, index, source, std::move(*plan.decided));
        auto copy = std::make_unique<fs::StagedCopy>(m_services.fileSystem, *m_targetFolder.root,
                                                     std::move(plan.request));
        copy->open();
        if (copy->size() <= kHandedOutSize) {
            queue.addCopy(index, source, targetKey(mapping.relativeFileName), std::move(copy));
            makeRoom(queue);
            return true;
        }
        // A long file shows its progress and may be paused or stopped in its middle.
        recordHeld(queue, true);
        copy->follow(pieceProgress(index, source, mapping.targetFileName));
        copy->write();
        return record(index, copyOutcome(m_settings, source, copy->finish(), m_counters));
    }

    void copyLoop(const fs::FileList& files) {
        // A question after a failed copy comes at its file: then one file at a time.
        const bool parallel = !m_mode.askOnError && m_services.fileSystem.filesOnAnyThread();
        CopyQueue queue(parallel ? copyWorkerCount() : 0, kHeldFiles);
        try {
            copyFiles(files, queue);
        } catch (...) {
            // The files decided before the failure still land and count.
            recordHeld(queue, true);
            throw;
        }
        recordHeld(queue, true);
    }

    void copyFiles(const fs::FileList& files, CopyQueue& queue) {
        const int count = static_cast<int>(files.size());
        TargetNames names(m_target.foldsCase);
        TargetMapper mapper;
        // The target folder of the file before: the copies held since went there.
        std::string folderBefore;
        m_counters.ProcessedCount = 0;
        m_result.end = RunEnd::Completed;
        // STOPP during a search that found nothing: the stop still ends the run in its words.
        if (count == 0 && !pauseAndStopChecks(0)) return;
        for (int i = 0; i < count; ++i) {
            // PAUSE and STOPP hand nothing more out and wait for the copies running.
            recordHeld(queue, m_owner.m_pauseMark || m_owner.m_stopMark);
            if (!pauseAndStopChecks(i)) return;
            const fs::CollectedFile file = files.file(static_cast<std::size_t>(i));
            const std::string& source = file.path;
            // A file held for a name that this file's folder takes lands first, as it
            // would without workers: the list's order decides which of the two fails.
            const std::string& folder =
                mapper.relativeDirectory(m_services.fileSystem, m_targetFolder, source, m_settings);
            if (folder != folderBefore) {
                if (!queue.empty() && holdsAFileOnThePathOf(queue, folder)) recordHeld(queue, true);
                folderBefore = folder;
            }
            TargetMapping mapping =
                mapper.map(m_services.fileSystem, m_targetFolder, source, m_settings);
            if (mapping.passedOver) {
                m_host.showMessage(mapping.message);
                ++m_result.passedOverCount;
                continue;
            }
            if (progressRefreshDue(m_settings, i, m_services.random)) {
                refreshProgress(i, source, mapping.targetFileName);
            }
            const int twinNumber = names.take(mapping.targetFileName);
            if (mapping.unholdable.failed()) {
                if (!recordOrHold(
                        queue, i, source,
                        countFailure(m_settings, source, mapping.unholdable, m_counters))) {
                    return;
                }
                continue;
            }
            const bool twin = twinNumber > 0;
            if (twin) moveToTwinPlace(queue, mapping, twinNumber);
            const bool goOn =
                queue.handsOut()
                    ? handOut(queue, i, file, mapping, twin)
                    : record(i, decideAndCopy(m_services.fileSystem, *m_targetFolder.root, m_host,
                                              m_settings, m_mode, file, mapping, twin, m_counters,
                                              pieceProgress(i, source, mapping.targetFileName)));
            if (!goOn) return;
        }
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
    LocalDateTime m_start;
    TargetFolder m_targetFolder;
    fs::TargetTraits m_target;
    CopyMode m_mode;
    // The bytes of the files copied whole in this run.
    std::uint64_t m_bytesCopied = 0;
    // When the middle of a long file is next looked at, on the monotonic clock.
    std::int64_t m_nextPieceCheck = INT64_MIN;
};

BackupRun::BackupRun(RunServices services) : m_services(services), m_stopwatch(services.clock) {}

BackupRun::~BackupRun() = default;

RunResult BackupRun::RahmenPanel_StartBackupClick(settings::TBackupSettings& settings) {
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
    report();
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
    result.end = RunEnd::Failed;
    finish({RunEnd::Failed, nullptr, "Unerwarteter Fehler bei der Sicherung: " + failure});
    return result;
}

void BackupRun::report() {
    m_progress.pauseRequested = m_pauseMark;
    m_services.host.progressChanged(m_progress);
}

void BackupRun::finish(const RunEnding& ending) {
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
