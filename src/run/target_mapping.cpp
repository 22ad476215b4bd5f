#include "run/target_mapping.h"

#include "run/target_folder.h"
#include "run/target_messages.h"
#include "run/target_path_rules.h"

namespace halvaro::run {

TargetMapping mapTargetPath(fs::FileSystem& fileSystem, const std::string& sourceFile,
                            const settings::TBackupSettings& settings,
                            const std::string& dateFolder, fs::PathStyle style) {
    TargetMapping mapping;
    const std::string savePath =
        buildSavePath(settings.Panel_Path, settings.CheckBox_TimeFolder, dateFolder, style);
    if (!fileSystem.isDirectory(savePath)) {
        const int code = fileSystem.createDirectories(savePath);
        if (directoryCreationFailed(code)) {
            mapping.passedOver = true;
            mapping.message = baseFolderErrorMessage(code);
            return mapping;
        }
    }
    mapping.targetDirectory =
        targetDirectoryFor(savePath, sourceFile, settings.Edit_SetRoot, style);
    // A folder that cannot be made shows as a failed copy.
    if (!fileSystem.isDirectory(mapping.targetDirectory)) {
        fileSystem.createDirectories(mapping.targetDirectory);
    }
    mapping.targetFileName = mapping.targetDirectory + std::string(fs::namePart(sourceFile, style));
    return mapping;
}

}  // namespace halvaro::run
