#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_exit_code.h"
#include "batch/batch_options.h"
#include "batch/desktop_notice.h"
#include "batch/interrupt.h"
#include "batch/terminal.h"
#include "batch/terminal_host.h"
#include "fs/collation.h"
#include "fs/file_system.h"
#include "fs/standard_output.h"
#include "run/backup_check.h"
#include "run/backup_run.h"
#include "run/date_time_format.h"
#include "run/job_state.h"
#include "run/save_status_log.h"
#include "settings/job_place.h"
#include "settings/settings_file.h"

namespace {

using namespace halvaro;

// Returns the code, so that a caller can report and leave in one statement.
int fail(const std::string& text) {
    std::fprintf(stderr, "halvaro-batch: %s\n", text.c_str());
    return batch::kExitNotStarted;
}

// Stops at the first ticked entry of either list. Two empty lists give false, so a job without
// sources is refused before it is locked.
bool anySourceTicked(const settings::TBackupSettings& job) {
    for (const settings::EntryList* list :
         {&job.CheckListBox_SourceDirs_Single, &job.CheckListBox_SourceDirs_Multi}) {
        for (const settings::TListEntry& entry : *list) {
            if (entry.Checked) return true;
        }
    }
    return false;
}

// Prints the last run of the job in `settingsPath` on standard output, with
// the warning of the window when its last good run is more than `warnDays`
// days old: 0 when it ended well, 1 otherwise (also when it never ran).
int printStatus(fs::FileSystem& fileSystem, const std::string& settingsPath, int warnDays) {
    const run::JobState state =
        run::loadJobState(fileSystem, settings::jobRunName(fileSystem, settingsPath));
    std::string text = "Sicherung: " + settingsPath + "\n" + run::lastRunLine(state) + "\n";
    const std::string warning =
        run::staleBackupWarning(state, run::makeSystemClock()->localNow(), warnDays);
    if (!warning.empty()) text += warning + "\n";
    if (state.lastRun) {
        const run::LastRun& last = *state.lastRun;
        const run::RunCounters& c = last.counters;
        text += "Beginn: " + run::formatDateTime("dd.mm.yyyy hh:nn:ss", last.start) +
                ", Ende: " + run::formatDateTime("dd.mm.yyyy hh:nn:ss", last.end) +
                ", Rückgabewert " + std::to_string(last.exitCode) + "\n";
        text += "Bearbeitet " + std::to_string(c.ProcessedCount) + ", kopiert " +
                std::to_string(c.CopiedCount) + ", übersprungen " + std::to_string(c.SkippedCount) +
                ", gleiches Datum " + std::to_string(c.SameDateCount) + ", gesperrt " +
                std::to_string(c.LockedCount) + ", Fehler " + std::to_string(c.ErrorCount) + "\n";
    }
    if (state.lastGoodEnd) {
        text += "Letzte fehlerfreie Sicherung: " +
                run::formatDateTime("dd.mm.yyyy hh:nn:ss", *state.lastGoodEnd) + "\n";
    }
    if (state.drive.known()) text += "Laufwerk des Ziels: " + run::driveText(state.drive) + "\n";
    if (const fs::Error error = fs::writeStandardOutput(text); error.failed()) {
        std::fprintf(stderr, "halvaro-batch: Die Ausgabe konnte nicht geschrieben werden: %s.\n",
                     error.text().c_str());
        return batch::kExitFilesFailed;
    }
    return state.lastRun && state.lastRun->exitCode == run::kExitAllDone ? batch::kExitAllDone
                                                                         : batch::kExitFilesFailed;
}

int runBatch(const batch::BatchOptions& options) {
    auto fileSystem = fs::makePlatformFileSystem();
    auto collator = fs::makePlatformCollator();
    // Both paths are taken relative to the folder the runner was started in,
    // before the settings make the job's base folder current.
    const settings::JobPlace place = options.settingsFile.empty()
                                         ? settings::defaultJobPlace(*fileSystem)
                                         : settings::jobPlaceOf(*fileSystem, options.settingsFile);
    const std::string& settingsPath = place.file;
    if (options.status) {
        // The job's own limit of days where it can be read; the status needs no more of it.
        settings::TBackupSettings job;
        settings::WindowPosition position;
        settings::SettingsFile file(*fileSystem, *collator, place);
        std::string content;
        if (settings::readSettingsBytes(*fileSystem, settingsPath, content).failed() ||
            !file.DoSetup(false, job, position, settings::WorkArea{0, 0, 1 << 20, 1 << 20})) {
            job = settings::TBackupSettings{};
        }
        return printStatus(*fileSystem, settingsPath, job.SpinEdit_WarnDays);
    }
    // A run that cannot begin tells the desktop so: a timed run has nobody
    // to read its error. A trial and a check are watched by whoever started them.
    const auto notStarted = [&](const std::string& text) {
        const int code = fail(text);
        if (!options.trial && !options.checkBackup) {
            run::RunResult notRun;
            notRun.end = run::RunEnd::NotStarted;
            batch::sendDesktopNotice(batch::desktopNoticeFor(settingsPath, notRun, code, text));
        }
        return code;
    };
    const std::string logFolder =
        options.logFolder.empty() ? std::string() : fileSystem->absolutePath(options.logFolder);

    std::string content;
    if (const fs::Error error = settings::readSettingsBytes(*fileSystem, settingsPath, content);
        error.is(fs::ErrorKind::NotFound) && options.settingsFile.empty()) {
        return notStarted("Keine gespeicherte Sicherung gefunden: „" + settingsPath +
                          "“. Bitte die Sicherung im Programmfenster einrichten und speichern.");
    } else if (error.failed()) {
        return notStarted("Die Einstellungsdatei „" + settingsPath +
                          "“ kann nicht gelesen werden: " + error.text() + ".");
    }
    if (!logFolder.empty() && !fileSystem->isDirectory(logFolder)) {
        return notStarted("Der Protokollordner „" + logFolder + "“ existiert nicht.");
    }

    settings::TBackupSettings job;
    settings::WindowPosition position;
    settings::SettingsFile file(*fileSystem, *collator, place);
    if (!file.DoSetup(false, job, position, settings::WorkArea{0, 0, 1 << 20, 1 << 20})) {
        return notStarted("Die Einstellungsdatei „" + settingsPath +
                          "“ kann nicht gelesen werden.");
    }
    if (!options.checkBackup && !anySourceTicked(job)) {
        return notStarted("In der Sicherung „" + settingsPath + "“ ist kein Quellordner angehakt.");
    }
    // One run of a job at a time: the window's, a timer's or this one.
    std::unique_ptr<fs::FileLock> running;
    if (const fs::Error error = settings::lockJob(*fileSystem, settingsPath, running);
        error.is(fs::ErrorKind::Busy)) {
        return notStarted("Die Sicherung „" + settingsPath +
                          "“ läuft gerade schon (im Fenster oder als anderer Lauf).");
    } else if (error.failed()) {
        return notStarted("Die Sicherung „" + settingsPath +
                          "“ kann nicht für diesen Lauf gesperrt werden: " + error.text() + ".");
    }
    // The progress is this runner's own display, drawn on a terminal only. Its
    // pace also gives the points at which an interrupt stops the run.
    job.CheckBox_ShowProgress = true;
    job.CheckBox_ShowProgress_Live = false;
    if (options.verifyCopies) job.CheckBox_VerifyCopies = true;

    auto clock = run::makeSystemClock();
    std::function<void()> stopClick;
    batch::TerminalHost host(
        stderr, stdout,
        batch::ProgressTerminal{batch::standardErrorIsTerminal(),
                                batch::terminalTakesControlSequences(), batch::terminalColumns},
        *clock, batch::interruptRequested, [&stopClick] { stopClick(); });
    host.setAcceptOtherDrive(options.acceptDrive);
    auto random = run::makeSystemRandomSource();
    run::RunServices services{*fileSystem, *collator,
                              *clock,      *random,
                              host,        settings::jobRunName(*fileSystem, settingsPath)};
    // The log is printed as the run goes and not kept, unless a report is saved at the end.
    if (logFolder.empty() && !options.checkBackup) {
        services.linesWritten = [&host](const run::RunLog& lines) { host.printLog(lines); };
    }
    run::BackupRun backup(services);
    run::BackupCheck check(services);
    if (options.checkBackup) {
        stopClick = [&check] { check.Panel_PauseStoppBackupClick(run::PauseStopPanel::Stopp); };
    } else {
        stopClick = [&backup] { backup.Panel_PauseStoppBackupClick(run::PauseStopPanel::Stopp); };
    }
    batch::catchInterrupts();
    int exitCode = batch::kExitAllDone;
    run::RunLog written;
    run::RunResult result;
    std::function<int(int)> tellDesktop = [](int code) { return code; };
    if (options.checkBackup) {
        run::CheckResult checked = check.Sicherung_PruefenClick(job);
        if (checked.end == run::RunEnd::NotStarted) return batch::kExitNotStarted;
        exitCode = checked.inOrder() ? batch::kExitAllDone : batch::kExitFilesFailed;
        written = std::move(checked.log);
    } else {
        result = backup.RahmenPanel_StartBackupClick(
            job, options.trial ? run::RunKind::Trial : run::RunKind::Backup);
        // Nobody watches a timed run: the desktop hears how it ended, when a bus is there.
        // A trial is watched by whoever started it, and changes nothing to tell of.
        if (!options.trial) {
            tellDesktop = [&](int code) {
                if (batch::noticeWanted(code, job.CheckBox_NotifySuccess)) {
                    batch::sendDesktopNotice(
                        batch::desktopNoticeFor(settingsPath, result, code, host.lastMessage()));
                }
                return code;
            };
        }
        if (result.end == run::RunEnd::NotStarted) return tellDesktop(batch::kExitNotStarted);
        exitCode = batch::exitCodeFor(result);
        written = std::move(result.log);
    }
    host.printLog(host.report() ? host.report()->lines : written);
    if (!host.logPrinted()) {
        std::fprintf(stderr, "halvaro-batch: Das Protokoll konnte nicht ausgegeben werden.\n");
        exitCode = batch::kExitFilesFailed;
    }
    if (!logFolder.empty() && host.report()) {
        run::StatusLog log = *host.report();
        std::string saved;
        if (const fs::Error error = run::saveStatusLog(*fileSystem, *clock, logFolder, log, saved);
            error.failed()) {
            std::fprintf(stderr,
                         "halvaro-batch: Das Protokoll „%s“ konnte nicht gespeichert werden: %s.\n",
                         saved.c_str(), error.text().c_str());
            exitCode = batch::kExitFilesFailed;
        } else {
            std::fprintf(stderr, "Protokoll gespeichert: %s\n", saved.c_str());
        }
    }
    return tellDesktop(exitCode);
}

// Prints `text` for --help or --version; 1 when it could not be written whole.
int printInformation(const std::string& text) {
    if (const fs::Error error = fs::writeStandardOutput(text); error.failed()) {
        std::fprintf(stderr, "halvaro-batch: Die Ausgabe konnte nicht geschrieben werden: %s.\n",
                     error.text().c_str());
        return batch::kExitFilesFailed;
    }
    return batch::kExitAllDone;
}

}  // namespace

int main(int argc, char** argv) {
    const batch::BatchOptions options =
        batch::parseBatchOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        return fail(options.error + " Hilfe: halvaro-batch --help");
    }
    try {
        if (options.help) {
            return printInformation(batch::batchHelpText(
                settings::defaultJobPlace(*fs::makePlatformFileSystem()).file));
        }
        if (options.version) {
            return printInformation(std::string("halvaro-batch ") + HALVARO_VERSION + "\n");
        }
        return runBatch(options);
    } catch (const std::exception& error) {
        return fail(std::string("Unerwarteter Fehler: ") + error.what());
    }
}
