#pragma once

#include <string>

#include "fs/file_system.h"
#include "run/target_folder.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// Where one source file goes.
struct TargetMapping {
    // True when the file is passed over because its target base folder
    // could not be created; `message` then holds the text to show.
    bool passedOver = false;
    std::string message;
    // The target folder (ending in a separator) and the target file name, full paths.
    std::string targetDirectory;
    std::string targetFileName;
    // The target file name relative to the target root.
    std::string relativeFileName;
    // Why the target cannot hold the names below `Save_Path` (FAT, exFAT);
    // no folder was made then.
    fs::Error unholdable;
    // What stood at the target name when it was mapped (links not followed);
    // not looked at when `unholdable` or `passedOver`.
    fs::TargetEntry there;
};

// Maps source files to their places below a run's target.
class TargetMapper {
public:
    // Maps `sourceFile` (an absolute path from the run's file list) to its
    // place below `target` (prepared, ok), without making anything: the
    // root cut (`settings.Edit_SetRoot`) only affects the part below
    // `Save_Path`, and nothing maps outside `Save_Path`. On a target with
    // FAT's rules for names, names below `Save_Path` it cannot hold are
    // found first; else what stands at the target name is looked at.
    // `target` and `settings` stay the same for all files of one mapper.
    TargetMapping map(fs::FileSystem& fileSystem, const TargetFolder& target,
                      const std::string& sourceFile, const settings::TBackupSettings& settings);

    // The folder `map` puts `sourceFile` in, relative to the target root and
    // ending in a separator (or empty), without making anything.
    const std::string& relativeDirectory(fs::FileSystem& fileSystem, const TargetFolder& target,
                                         const std::string& sourceFile,
                                         const settings::TBackupSettings& settings);

private:
    // The target folder of the last source folder mapped: the files of a
    // folder follow one another in the list.
    std::string m_sourceDirectory;
    std::string m_relativeDirectory;
    bool m_known = false;
};

// The writing a mapping asks for before the file is decided: makes the
// file's target folder below the target root (links not followed) unless
// `mapping` found a file at the target name or its folder there, and, where
// that fails, the base folder `Save_Path`; a base folder that cannot be made
// passes the file over (`passedOver`, `message`). A target folder that
// cannot be made shows as the file's failed copy.
void makeTargetFolders(const TargetFolder& target, TargetMapping& mapping, fs::PathStyle style);

}  // namespace halvaro::run
