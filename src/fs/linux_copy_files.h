#pragma once

#include <memory>
#include <string>
#include <sys/stat.h>

#include "fs/file_system.h"
#include "fs/linux_write_abilities.h"
#include "fs/posix_fd.h"
#include "fs/posix_temporaries_record.h"

namespace halvaro::fs {

// An open folder, shared by the new files made in it and the root that opened it.
using SharedFolder = std::shared_ptr<const UniqueFd>;

// The Linux form of FileSystem::openSource. The folder of the file opened
// last stays open, so that the next file of the same folder is looked up
// from there, without the kernel walking its whole path again.
class SourceFolder {
public:
    Error open(const std::string& path, const FileId* expected, std::unique_ptr<SourceFile>& out,
               FileStamp& stamp);

    // stat() of `path`, links followed, looked up from its open folder.
    bool stat(const std::string& path, struct stat& st);

private:
    // The open folder of `path` and the name in it; false when the folder cannot be opened.
    bool enter(const std::string& path, int& folder, const char*& name);

    std::string m_path;  // the open folder, ending in a separator; empty: none
    UniqueFd m_fd;
};

// Opens the regular file `name` in the open folder `folder` for reading, as
// TargetRoot::openFile does: a link there is not followed (kLinkInTarget).
Error openFileBelow(int folder, const std::string& name, bool fromDrive,
                    std::unique_ptr<SourceFile>& out, bool& pastCache);

// A new file in the open folder `folder`, whose path is `folderPath` (ending
// in a separator); what its file system refuses is learned into `registry`,
// which must outlive the file. A named temporary file, which stands in where
// the file system has no unnamed ones (O_TMPFILE), has its folder noted in
// `temporaries` (may be null) first. `useUnnamedFiles` false forces the named one.
Error createLinuxNewFile(const SharedFolder& folder, const std::string& folderPath,
                         WriteAbilityRegistry& registry, TemporariesRecord* temporaries,
                         std::unique_ptr<NewFile>& out, bool useUnnamedFiles = true);

// An unnamed new file (O_TMPFILE) in the open folder `folder`, learning
// nothing, so that any thread may call it; `abilities` (may be null) are
// those of the folder. Where this fails, createLinuxNewFile decides.
Error createUnnamedLinuxNewFile(const SharedFolder& folder, WriteAbilities* abilities,
                                std::unique_ptr<NewFile>& out);

}  // namespace halvaro::fs
