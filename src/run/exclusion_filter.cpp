/*
 * Takes the paths of excluded folders out of a collected file list. The ticked entries that are
 * folders on disk are gathered first and reduced to the outermost ones. The list is then filtered
 * in one pass by plain substring search, and the removed paths go back to the caller.
 */
#include "run/exclusion_filter.h"

#include "fs/path_style.h"

namespace halvaro::run {

namespace {

bool isBlank(std::string_view text) { return fs::stripped(text).empty(); }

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
            // Each text contains itself, hence the first test. With "/a" and "/a/b" listed, "/a/b"
            // is dropped: a path containing it also contains "/a".
            if (other != dir && dir.find(other) != std::string_view::npos) {
                inside = true;
                break;
            }
        }
        // An empty text would be found in every path and so remove the whole list.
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
    return FileList.removeIf([&dirs](std::string_view path) {
        for (const auto& [dir, unused] : dirs) {
            if (path.find(dir) != std::string_view::npos) return true;
        }
        return false;
    });
}

}  // namespace halvaro::run
