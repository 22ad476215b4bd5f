#pragma once

#include <optional>
#include <string>

#include "fs/file_copy.h"
#include "fs/file_list.h"
#include "fs/file_system.h"
#include "run/planned_target.h"
#include "run/run_counters.h"
#include "run/run_host.h"
#include "run/target_mapping.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// How every copy of a run is made, fixed once before the first file.
struct CopyMode {
    fs::CollisionRule collision = fs::CollisionRule::Refuse;
    // "Fehler sofort anzeigen": ask the user after each failed copy.
    bool askOnError = false;
    // "Kopien prüfen": every copy is read back from the drive before it is published.
    bool verify = false;
    // What the target's file system holds.
    fs::TargetTraits target;
};

// The copy mode of `settings` onto a target with `target` traits: item 1 of
// the existing-file rule copies beside, item 2 overwrites, anything else
// leaves an existing target alone.
CopyMode copyModeFor(const settings::TBackupSettings& settings, const fs::TargetTraits& target);

// Whether two dates of the same-date test are the same: equal, or, on a
// target that stores local time, exactly one hour apart (the change between
// summer and winter time).
bool sameDate(fs::TDateTime source, fs::TDateTime target, bool localTime);

// What the decision did with one file.
struct FileDecision {
    // The file's log text (without time stamp); empty when its log switch is off.
    std::string logText;
    // The user cancelled after a failed copy: the loop ends after this file.
    bool cancelled = false;
    // STOPP during the copy: the file is neither copied nor counted, and the
    // run stops at it.
    bool stopped = false;
};

// What the decision on a file says: the file's decision, counted, or the
// copy to make (without progress).
struct CopyPlan {
    std::optional<FileDecision> decided;
    fs::CopyRequest request;
};

// The decision on `file`, mapped to `target`; it writes nothing. The checks
// come in this order: in use (with CheckBox_FileIsInUse), what stood at the
// target when it was mapped (a folder, a link or a special file there fails
// the file), same date (with CheckBox_CheckFileTimeDate), existing target
// (when `mode` leaves it alone); a file that passes them all is to be copied.
// A `twin` (its target name taken in another case by an earlier file, on a
// target that folds case), mapped to its own place (twinPlace), counts as an
// existing target when `mode` leaves those alone; otherwise it is decided as
// any file at its place. Counts the decision in `counters` (ProcessedCount
// excepted); a copy is counted once written (copyOutcome).
CopyPlan planCopy(fs::FileSystem& fileSystem, const settings::TBackupSettings& settings,
                  const CopyMode& mode, const fs::CollectedFile& file, const TargetMapping& target,
                  bool twin, RunCounters& counters);

// The decision on a copy of `source` that ended with `result`, counted.
FileDecision copyOutcome(const settings::TBackupSettings& settings, const std::string& source,
                         const fs::Error& result, RunCounters& counters);

// Writes the copy `request` that planCopy gave for `source` below `root`, on
// the calling thread, and counts its outcome. With `mode.askOnError` a failed
// copy asks the host (naming `targetFileName`) and may be retried; a cancel
// shows "Die Kopieraktion wurde abgebrochen." and is counted as a failure.
// The request's progress follows the copy piece by piece; a copy it stops
// asks nothing, counts nothing and gives `stopped`.
FileDecision writeCopy(fs::FileSystem& fileSystem, fs::TargetRoot& root, RunHost& host,
                       const settings::TBackupSettings& settings, const CopyMode& mode,
                       const std::string& source, const fs::CopyRequest& request,
                       const std::string& targetFileName, RunCounters& counters);

// The decision writeCopy would take on the copy `request` of `source`,
// found on the trial's `plan` without writing (PlannedTarget::planCopy), and
// counted; nobody is asked. The line of a copy names, after kTrialTarget,
// the target the copy would get.
FileDecision trialCopy(fs::FileSystem& fileSystem, PlannedTarget& plan,
                       const settings::TBackupSettings& settings, const std::string& source,
                       const fs::CopyRequest& request, RunCounters& counters);

// A file that fails before any copy (`problem`: a name the target cannot
// hold, a folder at its place): counted as failed, with its line under
// CheckBox_Log_Errors.
FileDecision countFailure(const settings::TBackupSettings& settings, const std::string& source,
                          const fs::Error& problem, RunCounters& counters);

}  // namespace halvaro::run
