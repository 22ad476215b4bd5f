#pragma once

#include <string>
#include <vector>

#include "fs/collation.h"
#include "fs/file_list.h"
#include "fs/file_system.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// Removes from `FileList` every path that contains, exactly and with letter
// case counting, the text of a ticked, existing entry of
// `CheckListBox_SourceDirs_Exclude` (a text without trailing separator also
// matches longer names: "Temp" matches "Temporär"). Excluded folders that lie
// inside another excluded folder are dropped first; that changes no outcome.
// Returns the removed paths, sorted by `collator`; their number is the count
// the run reports.
std::vector<std::string> applyExclusionFilter(fs::FileSystem& fileSystem,
                                              const fs::Collator& collator,
                                              const settings::TBackupSettings& settings,
                                              fs::FileList& FileList);

}  // namespace halvaro::run
