#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "fs/file_copy.h"
#include "fs/file_system.h"
#include "fs/path_style.h"

namespace halvaro::run {

// The target as a trial run sees it: what stands in the chosen target folder,
// read through its root while the folder is there, with the folders and
// copies the run would make noted on top, so that every later decision meets
// them as the backup's would. It writes nothing: folders are only noted and
// no file is ever begun. The run's thread only.
class PlannedTarget final : public fs::TargetRoot {
public:
    // The target folder `path` (ending in a separator), read through
    // `existing` (null while the folder is missing). With `foldsCase` two
    // names that differ only in case name one entry. Every folder or file to
    // be made would fail with `writeProblem` (success: none would).
    PlannedTarget(std::string path, std::unique_ptr<fs::TargetRoot> existing, fs::PathStyle style,
                  bool foldsCase, fs::Error writeProblem);

    const std::string& path() const override { return m_path; }

    // Notes folder `relativeDir` and its missing parents as made; the error
    // the making would meet instead (NotAFolder where something else stands
    // on the way, kLinkInTarget at a link, the write problem).
    fs::Error makeFolders(const std::string& relativeDir) override;

    // What stands at `relativePath`, a copy noted as a file with its
    // source's date.
    fs::TargetEntry entry(const std::string& relativePath) override;
    // The same, read from the existing folder's listing where nothing is planned there.
    fs::TargetEntry entryWithoutDate(const std::string& relativePath) override;

    // A file of the existing folder, read as there; NotFound where the folder is not there yet.
    fs::Error openFile(const std::string& relativePath, bool fromDrive,
                       std::unique_ptr<fs::SourceFile>& out, bool& pastCache) override;

    // A trial begins no file: NotSupported.
    fs::Error createNewFile(const std::string& relativeDir,
                            std::unique_ptr<fs::NewFile>& out) override;

    // The outcome fs::copyFile would give `request`, found without writing,
    // in the order the copy meets them: the source opened for reading, its
    // size against the target's largest, the folders on the way, the name
    // by the rule (a taken name outranks trouble with the source under
    // Refuse). On success the copy is noted under the name it would get,
    // `published`, relative to the target folder.
    fs::Error planCopy(fs::FileSystem& fileSystem, const fs::CopyRequest& request,
                       std::string& published);

private:
    // What the plan holds at `relativePath`, else what `lookAtExisting` finds.
    template <typename LookAtExisting>
    fs::TargetEntry plannedOr(const std::string& relativePath, LookAtExisting lookAtExisting);
    // `relative` as the target tells names apart, without a trailing separator.
    std::string key(std::string_view relative) const;
    // The error making folder `relativeDir` would meet; success where it
    // stands or could be made.
    fs::Error folderProblem(const std::string& relativeDir);
    // Notes the missing folders of `relativeDir`, made by the trial's run.
    void noteFolders(const std::string& relativeDir);
    bool taken(const std::string& relative) {
        return entry(relative).type != fs::TargetEntry::Type::Missing;
    }

    std::string m_path;
    std::unique_ptr<fs::TargetRoot> m_existing;
    fs::PathStyle m_style;
    bool m_foldsCase;
    fs::Error m_writeProblem;
    // The copies noted, by key: the date of their source.
    std::unordered_map<std::string, fs::TDateTime> m_files;
    // The folders noted that are not there, by key.
    std::unordered_set<std::string> m_folders;
};

}  // namespace halvaro::run
