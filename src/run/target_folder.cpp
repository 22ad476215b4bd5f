/*
 * Works out where a run's files go and makes that folder ready. prepareTargetFolder first turns
 * away an empty path and an unplugged drive, before anything is logged or made; then it builds
 * Save_Path, creates the chosen folder, opens it as the root and makes the date folder through
 * that root. Each failure returns early with a message and ok still false.
 */
#include "run/target_folder.h"

#include <cstdio>

#include "run/error_messages.h"

namespace halvaro::run {

// The zero padding makes the names sort by date: 5 March 2017 gives "2017_03_05".
std::string dateFolderName(const LocalDateTime& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d_%02d_%02d", date.year, date.month, date.day);
    return text;
}

// For example, "/mnt/b" with the date folder "2017_07_20" gives "/mnt/b/2017_07_20/"; with
// timeFolder off it gives "/mnt/b/" and dateFolder is ignored.
std::string buildSavePath(std::string_view targetPath, bool timeFolder, std::string_view dateFolder,
                          fs::PathStyle style) {
    std::string savePath = fs::withTrailingSeparator(targetPath, style);
    if (timeFolder) {
        savePath += dateFolder;
        savePath += fs::separator(style);
    }
    return savePath;
}

TargetFolder prepareTargetFolder(fs::FileSystem& fileSystem,
                                 const settings::TBackupSettings& settings,
                                 const LocalDateTime& today, RunLog& log) {
    const fs::PathStyle style = fileSystem.pathStyle();
    TargetFolder result;
    if (settings.Panel_Path.empty()) {
        result.errorMessage = kEmptyTargetPathMessage;
        return result;
    }
    // The whole path, as the report shows it: a relative target (the default
    // "Backup/") is taken from the job's base folder, the current directory.
    const std::string targetPath = fileSystem.absolutePath(settings.Panel_Path);
    // Making the folders would put the backup onto the system disk, unnoticed.
    if (fileSystem.onUnpluggedDrive(targetPath)) {
        result.errorMessage = unpluggedDriveMessage(targetPath);
        return result;
    }
    // Built without the date folder first, so the logged path is the chosen folder even when a
    // date folder follows.
    result.Save_Path = buildSavePath(targetPath, false, {}, style);
    log.push_back("Save_Path = " + result.Save_Path);
    if (settings.CheckBox_TimeFolder) {
        result.dateFolder = dateFolderName(today);
        result.Save_Path = buildSavePath(targetPath, true, result.dateFolder, style);
        log.push_back("Datum an Zielordner: True");
    }
    // Tests the full path, date folder included, but creates only the chosen folder; the date
    // folder is left to the root, which follows no links. The log line therefore also appears when
    // just the day's folder is missing.
    if (!fileSystem.isDirectory(result.Save_Path)) {
        log.push_back("Erstelle Save_Path");
        const fs::Error error =
            fileSystem.createDirectories(fs::withTrailingSeparator(targetPath, style));
        if (directoryCreationFailed(error)) {
            result.errorMessage = targetFolderErrorMessage(error);
            return result;
        }
    }
    if (settings.CheckBox_TimeFolder) {
        result.relativeBase = result.dateFolder + fs::separator(style);
    }
    fs::Error error = fileSystem.openTargetRoot(targetPath, result.root);
    // Runs only once the root is open, since there is no root to call otherwise. Without a date
    // folder, relativeBase is empty here.
    if (error.ok()) error = result.root->makeFolders(result.relativeBase);
    if (error.failed()) {
        result.errorMessage = targetFolderErrorMessage(error);
        // A failed result must not hold on to an opened root.
        result.root.reset();
        return result;
    }
    result.ok = true;
    // Asked last, when the folder is there to be examined.
    result.traits = fileSystem.targetTraits(result.Save_Path);
    return result;
}

}  // namespace halvaro::run
