#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fs/file_list.h"
#include "fs/file_system.h"

namespace halvaro::fs {

// Bits of the search's attribute word `File_Attributes`. An entry is passed
// over when it carries the hidden, system or folder attribute and the word
// lacks that bit; read-only and archive never change the outcome.
inline constexpr int kAttrReadOnly = 0x01;
inline constexpr int kAttrHidden = 0x02;
inline constexpr int kAttrSystem = 0x04;
inline constexpr int kAttrDirectory = 0x10;
inline constexpr int kAttrArchive = 0x20;

// Whether `entry` passes the attribute word `attributes`.
bool passesAttributes(const DirEntry& entry, int attributes);

// What all the walks of one collection share: the folders already entered,
// the folders never to enter, and whom to tell about the way. Every member
// may stay empty.
struct SearchScope {
    // Told of every entry of a subfolder walk that passes the attribute word,
    // with the entry's path and a separator appended (also for a file), so the
    // caller can show where the walk is and let events in. False ends every walk.
    std::function<bool(const std::string& place)> entryReached;
    // Told of a folder that cannot be listed, with the reason; it adds nothing.
    std::function<void(const std::string& folder, const Error& error)> unreadable;
    // Folders never entered (the target folder), and whom to tell when one is met.
    std::vector<FileId> excluded;
    std::function<void(const std::string& folder)> excludedMet;

    // The folders the walks with subfolders have entered: each only once, so a
    // folder reached through several links is searched under the first path found.
    std::set<FileId> entered;
    // A caller's `entryReached` said to stop.
    bool ended = false;
};

// The file search: adds to `Dummy_List` the full paths of the files of the
// folder part of `Verzeichnis` (a folder path ending in a separator, directly
// followed by a mask, e.g. "/daten/*.doc*") whose names match the mask, and
// with `SubDir` those of all its subfolders too. Entries are filtered by
// `File_Attributes`; the program's own temporary files are never listed;
// folders whose names begin with "." are never entered, nor a folder entered
// before, nor one on a pseudo file system (proc, sysfs, ...) unless the search
// starts on one. Paths are in the file system's style.
void suchen(FileSystem& fileSystem, const std::string& Verzeichnis, FileList& Dummy_List,
            bool SubDir, int File_Attributes);
void suchen(FileSystem& fileSystem, const std::string& Verzeichnis, FileList& Dummy_List,
            bool SubDir, int File_Attributes, SearchScope& scope);

// The same search for several masks at once: one walk from `folder` (ending
// in a separator) that lists every folder once and adds each file matching
// any of `masks`. Gives the same list as one `suchen` per mask.
void searchFolder(FileSystem& fileSystem, const std::string& folder,
                  const std::vector<std::string>& masks, FileList& Dummy_List, bool SubDir,
                  int File_Attributes, SearchScope& scope);

}  // namespace halvaro::fs
