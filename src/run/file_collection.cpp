/*
 * Gathers the files of a run by turning the ticked mask entries into search masks and walking the
 * ticked source folders with them. The folders without subfolders come first, then those with
 * subfolders, and both walks add to the same list. They also share one observer, whose search
 * scope carries the ended flag from one walk to the next.
 */
#include "run/file_collection.h"

#include <vector>

#include "fs/path_style.h"

namespace halvaro::run {

namespace {

void searchList(fs::FileSystem& fileSystem, settings::EntryList& folders,
                const std::vector<std::string>& masks, bool subDirs, int attributes,
                fs::FileList& fileList, CollectionObserver& observer) {
    const fs::PathStyle style = fileSystem.pathStyle();
    for (auto& entry : folders) {
        // Tested before each folder, so a walk ended in the first list also keeps the second list
        // from starting.
        if (observer.search.ended) return;
        if (!entry.Checked) continue;
        if (!fileSystem.isDirectory(entry.Text)) {
            if (observer.folderMissing) observer.folderMissing(entry.Text);
            continue;
        }
        // Written back before the path is made absolute: the settings keep a relative entry
        // relative, with just the separator added.
        entry.Text = fs::withTrailingSeparator(entry.Text, style);
        const std::string folder =
            fs::withTrailingSeparator(fileSystem.absolutePath(entry.Text), style);
        if (observer.folderBegins) observer.folderBegins(folder);
        fs::searchFolder(fileSystem, folder, masks, fileList, subDirs, attributes, observer.search);
    }
}

}  // namespace

std::string maskOf(std::string_view entryText) {
    const auto blank = entryText.find(' ');
    if (blank == std::string_view::npos) return std::string(entryText);
    return std::string(fs::stripped(entryText.substr(0, blank)));
}

void collectFiles(fs::FileSystem& fileSystem, settings::TBackupSettings& settings,
                  int File_Attributes, fs::FileList& FileList) {
    // This observer has no callbacks set, so missing folders are passed over silently.
    CollectionObserver observer;
    collectFiles(fileSystem, settings, File_Attributes, FileList, observer);
}

void collectFiles(fs::FileSystem& fileSystem, settings::TBackupSettings& settings,
                  int File_Attributes, fs::FileList& FileList, CollectionObserver& observer) {
    std::vector<std::string> masks;
    for (const auto& entry : settings.CheckListBox_FileExt) {
        if (entry.Checked) masks.push_back(maskOf(entry.Text));
    }
    if (masks.empty()) return;
    searchList(fileSystem, settings.CheckListBox_SourceDirs_Single, masks, false, File_Attributes,
               FileList, observer);
    searchList(fileSystem, settings.CheckListBox_SourceDirs_Multi, masks, true, File_Attributes,
               FileList, observer);
}

}  // namespace halvaro::run
