#pragma once

#include <string>

#include "fs/file_copy.h"
#include "fs/file_system.h"
#include "run/run_counters.h"
#include "run/run_host.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// How every copy of a run is made, fixed once before the first file.
struct CopyMode {
    fs::CollisionRule collision = fs::CollisionRule::Refuse;
    // "Fehler sofort anzeigen": ask the user after each failed copy.
    bool askOnError = false;
};

// The copy mode of `settings`: item 1 of the existing-file rule copies
// beside, item 2 overwrites, anything else leaves an existing target alone.
CopyMode copyModeFor(const settings::TBackupSettings& settings);

// What the decision did with one file.
struct FileDecision {
    // The file's log text (without time stamp); empty when its log switch is off.
    std::string logText;
    // The user cancelled after a failed copy: the loop ends after this file.
    bool cancelled = false;
};

// Decides and carries out the copy of `source` to `target`, in this order:
// in use (with CheckBox_FileIsInUse), same date (with
// CheckBox_CheckFileTimeDate), existing target (rule item 0 or none), copy.
// Counts the outcome in `counters` (ProcessedCount excepted). With
// `mode.askOnError` a failed copy asks the host and may be retried; a cancel
// shows "Die Kopieraktion wurde abgebrochen." and is counted as a failure.
// `progress` follows the copy piece by piece.
FileDecision decideAndCopy(fs::FileSystem& fileSystem, RunHost& host,
                           const settings::TBackupSettings& settings, const CopyMode& mode,
                           const std::string& source, const std::string& target,
                           RunCounters& counters, const fs::CopyProgress& progress = {});

}  // namespace halvaro::run
