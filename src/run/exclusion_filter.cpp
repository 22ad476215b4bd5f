#include "run/exclusion_filter.h"

#include "fs/path_style.h"

namespace halvaro::run {

namespace {

bool isBlank(const std::string& text) { return fs::stripped(text).empty(); }

// The ticked, existing excluded folders, without those inside another one.
fs::FileList excludeDirs(fs::FileSystem& fileSystem, const fs::Collator& collator,
                         const settings::EntryList& entries) {
    fs::FileList gathered(collator);
    for (const auto& entry : entries) {
        if (entry.Checked && fileSystem.isDirectory(entry.Text)) gathered.add(entry.Text);
    }
    fs::FileList folded(collator);
    for (const auto& [dir, unused] : gathered) {
        bool inside = false;
        for (const auto& [other, alsoUnused] : gathered) {
            if (other != dir && dir.find(other) != std::string::npos) {
                inside = true;
                break;
            }
        }
        if (!inside && !isBlank(dir)) folded.add(dir);
    }
    return folded;
}

}  // namespace

std::vector<std::string> applyExclusionFilter(fs::FileSystem& fileSystem,
                                              const fs::Collator& collator,
                                              const settings::TBackupSettings& settings,
                                              fs::FileList& FileList) {
    const fs::FileList dirs =
        excludeDirs(fileSystem, collator, settings.CheckListBox_SourceDirs_Exclude);
    if (dirs.empty()) return {};
    fs::FileList excluded(collator);
    for (const auto& [path, identity] : FileList) {
        for (const auto& [dir, unused] : dirs) {
            if (path.find(dir) != std::string::npos) {
                excluded.add(path);
                break;
            }
        }
    }
    for (const auto& [path, identity] : excluded) FileList.remove(path);
    return excluded.toVector();
}

}  // namespace halvaro::run
