#include "run/target_folder.h"

#include <cstdio>
#include <utility>

#include "run/error_messages.h"
#include "run/job_state.h"
#include "run/trial_lines.h"

namespace halvaro::run {

std::string dateFolderName(const LocalDateTime& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d_%02d_%02d", date.year, date.month, date.day);
    return text;
}

std::string buildSavePath(std::string_view targetPath, bool timeFolder, std::string_view dateFolder,
                          fs::PathStyle style) {
    std::string savePath = fs::withTrailingSeparator(targetPath, style);
    if (timeFolder) {
        savePath += dateFolder;
        savePath += fs::separator(style);
    }
    return savePath;
}

namespace {

// The steps a backup and a trial share: the target path checked and made
// whole (`targetPath`), `Save_Path` and the date folder fixed and logged.
// False when the run cannot start.
bool beginTargetFolder(fs::FileSystem& fileSystem, const settings::TBackupSettings& settings,
                       const LocalDateTime& today, RunLog& log, const TargetDriveCheck& drive,
                       TargetFolder& result, std::string& targetPath) {
    const fs::PathStyle style = fileSystem.pathStyle();
    if (settings.Panel_Path.empty()) {
        result.errorMessage = kEmptyTargetPathMessage;
        return false;
    }
    // The whole path, as the report shows it: a relative target (the default
    // "Backup/") is taken from the job's base folder, the current directory.
    targetPath = fileSystem.absolutePath(settings.Panel_Path);
    // Making the folders would put the backup onto the system disk, unnoticed.
    if (fileSystem.onUnpluggedDrive(targetPath)) {
        result.errorMessage = unpluggedDriveMessage(targetPath);
        return false;
    }
    // A drive or share that went away leaves its empty mount folder on another disk.
    result.drive = fileSystem.driveIdentity(targetPath);
    result.drivePath = buildSavePath(targetPath, false, {}, style);
    const bool sameTarget = drive.recordedPath.empty() || drive.recordedPath == result.drivePath;
    if (drive.recorded.known() && sameTarget && !drive.acceptOther &&
        !drive.recorded.sameDrive(result.drive)) {
        result.otherDrive = true;
        result.errorMessage = otherDriveMessage(targetPath, drive.recorded, result.drive);
        return false;
    }
    result.Save_Path = buildSavePath(targetPath, false, {}, style);
    log.push_back("Save_Path = " + result.Save_Path);
    if (settings.CheckBox_TimeFolder) {
        result.dateFolder = dateFolderName(today);
        result.Save_Path = buildSavePath(targetPath, true, result.dateFolder, style);
        result.relativeBase = result.dateFolder + fs::separator(style);
        log.push_back("Datum an Zielordner: True");
    }
    return true;
}

}  // namespace

TargetFolder prepareTargetFolder(fs::FileSystem& fileSystem,
                                 const settings::TBackupSettings& settings,
                                 const LocalDateTime& today, RunLog& log,
                                 const TargetDriveCheck& drive) {
    TargetFolder result;
    std::string targetPath;
    if (!beginTargetFolder(fileSystem, settings, today, log, drive, result, targetPath)) {
        return result;
    }
    if (!fileSystem.isDirectory(result.Save_Path)) {
        log.push_back("Erstelle Save_Path");
        const fs::Error error = fileSystem.createDirectories(
            fs::withTrailingSeparator(targetPath, fileSystem.pathStyle()));
        if (directoryCreationFailed(error)) {
            result.errorMessage = targetFolderErrorMessage(error);
            return result;
        }
    }
    fs::Error error = fileSystem.openTargetRoot(targetPath, result.root);
    if (error.ok()) error = result.root->makeFolders(result.relativeBase);
    if (error.failed()) {
        result.errorMessage = targetFolderErrorMessage(error);
        result.root.reset();
        return result;
    }
    result.ok = true;
    result.traits = fileSystem.targetTraits(result.Save_Path);
    return result;
}

TargetFolder planTargetFolder(fs::FileSystem& fileSystem, const settings::TBackupSettings& settings,
                              const LocalDateTime& today, RunLog& log,
                              const TargetDriveCheck& drive) {
    TargetFolder result;
    std::string targetPath;
    if (!beginTargetFolder(fileSystem, settings, today, log, drive, result, targetPath)) {
        return result;
    }
    const fs::Error writeProblem = fileSystem.mayWriteInto(result.Save_Path);
    if (!fileSystem.isDirectory(result.Save_Path)) {
        log.push_back(std::string(kTrialMark) + "Erstelle Save_Path");
        if (writeProblem.failed()) {
            result.errorMessage = targetFolderErrorMessage(writeProblem);
            return result;
        }
    }
    std::unique_ptr<fs::TargetRoot> existing;
    if (fileSystem.isDirectory(targetPath)) {
        if (const fs::Error error = fileSystem.openTargetRoot(targetPath, existing);
            error.failed()) {
            result.errorMessage = targetFolderErrorMessage(error);
            return result;
        }
    }
    const fs::PathStyle style = fileSystem.pathStyle();
    result.ok = true;
    result.traits = fileSystem.targetTraitsByLooking(result.Save_Path);
    auto plan = std::make_unique<PlannedTarget>(
        existing ? existing->path() : fs::withTrailingSeparator(targetPath, style),
        std::move(existing), style, result.traits.foldsCase, writeProblem);
    result.plan = plan.get();
    result.root = std::move(plan);
    return result;
}

}  // namespace halvaro::run
