#include "run/target_mapping.h"

#include "fs/fat_names.h"
#include "run/error_messages.h"
#include "run/target_path_rules.h"

namespace halvaro::run {

const std::string& TargetMapper::relativeDirectory(fs::FileSystem& fileSystem,
                                                   const TargetFolder& target,
                                                   const std::string& sourceFile,
                                                   const settings::TBackupSettings& settings) {
    const fs::PathStyle style = fileSystem.pathStyle();
    const std::string_view sourceDirectory = fs::directoryPart(sourceFile, style);
    if (!m_known || sourceDirectory != m_sourceDirectory) {
        // The place below the root; the root cut never touches the base in front of it.
        m_relativeDirectory =
            targetDirectoryFor(target.relativeBase, sourceFile, settings.Edit_SetRoot, style);
        // Without a date folder the mirrored part may begin with the separator the root cut left.
        m_relativeDirectory.erase(0, m_relativeDirectory.find_first_not_of(fs::separator(style)));
        m_sourceDirectory = sourceDirectory;
        m_known = true;
    }
    return m_relativeDirectory;
}

TargetMapping TargetMapper::map(fs::FileSystem& fileSystem, const TargetFolder& target,
                                const std::string& sourceFile,
                                const settings::TBackupSettings& settings) {
    const fs::PathStyle style = fileSystem.pathStyle();
    TargetMapping mapping;
    const std::string& relativeDirectory =
        this->relativeDirectory(fileSystem, target, sourceFile, settings);
    const std::string name(fs::namePart(sourceFile, style));
    mapping.relativeFileName = relativeDirectory + name;
    mapping.targetDirectory = target.root->path() + relativeDirectory;
    mapping.targetFileName = mapping.targetDirectory + name;
    if (target.traits.fatNames) {
        mapping.unholdable = fs::fatPathProblem(
            std::string_view(mapping.relativeFileName).substr(target.relativeBase.size()), style);
        if (mapping.unholdable.failed()) return mapping;
    }
    // Without a date to compare, the folder's one listing tells what is there.
    mapping.there = settings.CheckBox_CheckFileTimeDate
                        ? target.root->entry(mapping.relativeFileName)
                        : target.root->entryWithoutDate(mapping.relativeFileName);
    return mapping;
}

void makeTargetFolders(const TargetFolder& target, TargetMapping& mapping, fs::PathStyle style) {
    // A file at the target name, or its folder found, shows the folder is there,
    // reached without links.
    if (mapping.unholdable.failed() || mapping.there.type == fs::TargetEntry::Type::File ||
        mapping.there.folderThere) {
        return;
    }
    // Most other files of a run land in folders that are there, and opened, already.
    const std::string folder(fs::directoryPart(mapping.relativeFileName, style));
    if (target.root->makeFolders(folder).ok()) return;
    if (const fs::Error error = target.root->makeFolders(target.relativeBase);
        directoryCreationFailed(error)) {
        mapping = TargetMapping{true, baseFolderErrorMessage(error), {}, {}, {}, {}, {}};
    }
}

}  // namespace halvaro::run
