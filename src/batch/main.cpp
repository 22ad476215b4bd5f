#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_exit_code.h"
#include "batch/batch_options.h"
#include "batch/interrupt.h"
#include "batch/terminal.h"
#include "batch/terminal_host.h"
#include "fs/collation.h"
#include "fs/file_system.h"
#include "fs/path_style.h"
#include "run/backup_run.h"
#include "run/save_status_log.h"
#include "settings/settings_file.h"

namespace {

using namespace halvaro;

int fail(const std::string& text) {
    std::fprintf(stderr, "halvaro-batch: %s\n", text.c_str());
    return batch::kExitNotStarted;
}

void printLines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

int runBatch(const batch::BatchOptions& options) {
    auto fileSystem = fs::makePlatformFileSystem();
    auto collator = fs::makePlatformCollator();
    // Both paths are taken relative to the folder the runner was started in,
    // before the settings make the program's folder current.
    const std::string settingsPath = options.settingsFile.empty()
                                         ? fileSystem->programFolder() + settings::kSettingsFileName
                                         : fileSystem->absolutePath(options.settingsFile);
    const std::string logFolder =
        options.logFolder.empty() ? std::string() : fileSystem->absolutePath(options.logFolder);

    if (fileSystem->isDirectory(settingsPath)) {
        return fail("Die Einstellungsdatei „" + settingsPath + "“ ist ein Ordner.");
    }
    std::string content;
    const fs::Error readError = fileSystem->readWholeFile(settingsPath, content);
    // No job saved beside the program yet: start as the window does the first
    // time, with the defaults. A file named on the command line must exist.
    const bool firstStart = options.settingsFile.empty() && readError.is(fs::ErrorKind::NotFound);
    if (readError.failed() && !firstStart) {
        return fail("Die Einstellungsdatei „" + settingsPath +
                    "“ kann nicht gelesen werden: " + readError.text() + ".");
    }
    if (!logFolder.empty() && !fileSystem->isDirectory(logFolder)) {
        return fail("Der Protokollordner „" + logFolder + "“ existiert nicht.");
    }

    settings::TBackupSettings job;
    settings::WindowPosition position;
    const fs::PathStyle style = fileSystem->pathStyle();
    settings::SettingsFile file(*fileSystem, *collator,
                                std::string(fs::directoryPart(settingsPath, style)),
                                std::string(fs::namePart(settingsPath, style)));
    if (!file.DoSetup(false, job, position, settings::WorkArea{0, 0, 1 << 20, 1 << 20})) {
        return fail("Die Einstellungsdatei „" + settingsPath + "“ kann nicht gelesen werden.");
    }
    // The progress is this runner's own display, drawn on a terminal only. Its
    // pace also gives the points at which an interrupt stops the run.
    job.CheckBox_ShowProgress = true;
    job.CheckBox_ShowProgress_Live = false;

    run::BackupRun* backupRun = nullptr;
    batch::TerminalHost host(stderr, batch::standardErrorIsTerminal(), batch::terminalColumns(),
                             batch::interruptRequested, [&backupRun] {
                                 backupRun->Panel_PauseStoppBackupClick(run::PauseStopPanel::Stopp);
                             });
    auto clock = run::makeSystemClock();
    auto random = run::makeSystemRandomSource();
    run::BackupRun backup(run::RunServices{*fileSystem, *collator, *clock, *random, host});
    backupRun = &backup;
    batch::catchInterrupts();
    const run::RunResult result = backup.RahmenPanel_StartBackupClick(job);
    if (result.end == run::RunEnd::NotStarted) return batch::kExitNotStarted;

    printLines(host.report() ? host.report()->texts() : result.log);
    int exitCode = batch::exitCodeFor(result);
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
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    const batch::BatchOptions options =
        batch::parseBatchOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        return fail(options.error + " Hilfe: halvaro-batch --help");
    }
    if (options.help) {
        std::fputs(batch::batchHelpText(), stdout);
        return batch::kExitAllDone;
    }
    try {
        return runBatch(options);
    } catch (const std::exception& error) {
        return fail(std::string("Unerwarteter Fehler: ") + error.what());
    }
}
