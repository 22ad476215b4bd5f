#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "fs/file_system.h"
#include "fs/path_style.h"
#include "run/clock.h"
#include "run/planned_target.h"
#include "run/run_log.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// The date folder's name for `date`: "YYYY_MM_DD", e.g. "2017_07_20".
std::string dateFolderName(const LocalDateTime& date);

// `Save_Path`: the target path with a separator appended when it has none,
// then, with `timeFolder`, the date folder's name and one more separator.
std::string buildSavePath(std::string_view targetPath, bool timeFolder, std::string_view dateFolder,
                          fs::PathStyle style);

// The drive a job's target lay on before, against which a run checks where
// its target lies now.
struct TargetDriveCheck {
    // Unknown for a job's first run: any drive is taken.
    fs::DriveIdentity recorded;
    // The whole target path it was recorded for, ending in a separator: a
    // target the user has chosen anew may lie on any drive. Empty: unknown,
    // the drive is checked.
    std::string recordedPath;
    // The user took the target's new drive for this job.
    bool acceptOther = false;
};

// The outcome of preparing the run's target folder.
struct TargetFolder {
    bool ok = false;
    std::string Save_Path;
    // The date folder's name fixed for the whole run; empty when the date
    // folder is off.
    std::string dateFolder;
    // When ok: the chosen target folder, below which no link is followed, and
    // `Save_Path` relative to it (the date folder and a separator, or empty).
    std::unique_ptr<fs::TargetRoot> root;
    std::string relativeBase;
    // When not ok: the message the window shows before the run ends early.
    std::string errorMessage;
    // When ok: what the target's file system holds.
    fs::TargetTraits traits;
    // The file system the target lies on (or would lie on, for otherDrive),
    // and the whole target path, ending in a separator.
    fs::DriveIdentity drive;
    std::string drivePath;
    // Not ok because the target lies on another file system than the one
    // recorded, and the user has not taken it: nothing was made or logged.
    bool otherDrive = false;
    // In a trial: the root, as the plan it is; null in a backup.
    PlannedTarget* plan = nullptr;
};

// Prepares the run's target folder from `settings.Panel_Path` and
// `settings.CheckBox_TimeFolder`, with `today` naming the date folder:
// appends "Save_Path = ...", "Datum an Zielordner: True" and "Erstelle
// Save_Path" to `log` as the steps happen and creates the folder with its
// parents when it is missing (the date folder below the chosen folder without
// following a link), then learns what its file system holds.
// Fails with a message when the folder cannot be
// created, when no target path is set (an empty target would otherwise send
// the backup into the file system's root) and when the target lies on a
// removable drive that is not plugged in, or on another file system than
// `drive.recorded` (unless taken); in these nothing is logged or made.
TargetFolder prepareTargetFolder(fs::FileSystem& fileSystem,
                                 const settings::TBackupSettings& settings,
                                 const LocalDateTime& today, RunLog& log,
                                 const TargetDriveCheck& drive = {});

// The same for a trial, found by looking alone: makes nothing, and fails
// where the backup would fail to make the folder; the line of a folder to be
// made carries the trial's mark. Its root is a plan (`plan`) of the folder,
// read where it is there, on which every new entry would meet what keeps
// the folder from being written, when that is known.
TargetFolder planTargetFolder(fs::FileSystem& fileSystem, const settings::TBackupSettings& settings,
                              const LocalDateTime& today, RunLog& log,
                              const TargetDriveCheck& drive = {});

}  // namespace halvaro::run
