#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "fs/file_list.h"
#include "fs/file_search.h"
#include "fs/file_system.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// The mask of a mask entry: the text before the first blank, stripped of
// blanks and control characters; the whole text when it holds no blank.
// "*.doc* (Word)" gives "*.doc*", " *.doc" gives the empty mask.
std::string maskOf(std::string_view entryText);

// What the collection tells about where it is, and what all its walks share;
// empty members are not called.
struct CollectionObserver {
    // The walk of a source folder (its absolute path) begins.
    std::function<void(const std::string& folder)> folderBegins;
    // A ticked source folder does not exist (a drive not plugged in) or is no folder.
    std::function<void(const std::string& folder)> folderMissing;
    // The walks' scope: what they tell on the way, and what they never enter.
    fs::SearchScope search;
};

// Collects into `FileList` the files the run may copy: every ticked, existing
// folder of `CheckListBox_SourceDirs_Single` (without subfolders) and then of
// `CheckListBox_SourceDirs_Multi` (with subfolders) is searched once for all
// ticked masks of `CheckListBox_FileExt`, filtered by `File_Attributes`.
// A used folder entry without a trailing separator gets one (the change stays
// in `settings`). A relative folder is taken relative to the current
// directory and its files are listed with absolute paths. Unticked entries
// are passed over; a ticked one that does not exist is told to the observer.
// With no ticked mask, nothing is searched and no entry changes. A walk that
// the observer ends ends the collection.
void collectFiles(fs::FileSystem& fileSystem, settings::TBackupSettings& settings,
                  int File_Attributes, fs::FileList& FileList, CollectionObserver& observer);
void collectFiles(fs::FileSystem& fileSystem, settings::TBackupSettings& settings,
                  int File_Attributes, fs::FileList& FileList);

}  // namespace halvaro::run
