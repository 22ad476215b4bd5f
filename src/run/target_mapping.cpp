#include "run/target_mapping.h"

#include "fs/fat_names.h"
#include "run/error_messages.h"
#include "run/target_folder.h"
#include "run/target_path_rules.h"

namespace halvaro::run {

TargetMapping mapTargetPath(fs::FileSystem& fileSystem, const std::string& sourceFile,
                            const settings::TBackupSettings& settings,
                            const std::string& dateFolder, const fs::TargetTraits& target) {
    const fs::PathStyle style = fileSystem.pathStyle();
    TargetMapping mapping;
    const std::string savePath =
        buildSavePath(settings.Panel_Path, settings.CheckBox_TimeFolder, dateFolder, style);
    mapping.targetDirectory =
        targetDirectoryFor(savePath, sourceFile, settings.Edit_SetRoot, style);
    mapping.targetFileName = mapping.targetDirectory + std::string(fs::namePart(sourceFile, style));
    if (target.fatNames) {
        const std::string_view below = std::string_view(mapping.targetFileName)
                                           .substr(mapping.targetFileName.starts_with(savePath)
                                                       ? savePath.size()
                                                       : mapping.targetDirectory.size());
        mapping.unholdable = fs::fatPathProblem(below, style);
        if (mapping.unholdable.failed()) return mapping;
    }
    // The target folder lies below Save_Path: when it exists, so does the base
    // folder, and one test per file suffices (most files of a run land in
    // folders that are already there).
    if (fileSystem.isDirectory(mapping.targetDirectory)) return mapping;
    if (!fileSystem.isDirectory(savePath)) {
        const fs::Error error = fileSystem.createDirectories(savePath);
        if (directoryCreationFailed(error)) {
            return TargetMapping{true, baseFolderErrorMessage(error), {}, {}, {}};
        }
    }
    // A folder that cannot be made shows as a failed copy.
    fileSystem.createDirectories(mapping.targetDirectory);
    return mapping;
}

}  // namespace halvaro::run
