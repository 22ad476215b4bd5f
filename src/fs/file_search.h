#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fs/file_list.h"
#include "fs/file_system.h"
#include "fs/path_style.h"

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

// How the subfolder walk shows where it is. For about one entry in five it
// calls `show` with the folder path of the entry (ending in a separator, also
// for a file), for the window to show in its caption and then to process
// pending events. Both members may be empty: no display, and a generator
// seeded from the clock.
struct SearchDisplay {
    std::function<void(const std::string& place)> show;
    // A uniform whole number from 0 to bound - 1.
    std::function<int(int bound)> randomBelow;
};

// The throttle of the display: draws a below 225 and b below 17 and lets
// the entry through when (a + 18) mod (b + 1) is 0.
class DisplayThrottle {
public:
    explicit DisplayThrottle(std::function<int(int bound)> randomBelow);
    bool pass();

private:
    std::function<int(int bound)> m_randomBelow;
};

// The file search: adds to `Dummy_List` the full paths of the files of the
// folder part of `Verzeichnis` (a folder path ending in a separator, directly
// followed by a mask, e.g. "/daten/*.doc*") whose names match the mask, and
// with `SubDir` those of all its subfolders too. Entries are filtered by
// `File_Attributes`; folders whose names begin with "." are never entered,
// nor a folder the walk is already inside (a link back up its own tree).
// A folder that cannot be read adds nothing; nothing is reported.
void suchen(FileSystem& fileSystem, const std::string& Verzeichnis, FileList& Dummy_List,
            bool SubDir, int File_Attributes, const SearchDisplay& display = {},
            PathStyle style = kNativeStyle);

// The same search for several masks at once: one walk from `folder` (ending
// in a separator) that lists every folder once and adds each file matching
// any of `masks`. Gives the same list as one `suchen` per mask.
void searchFolder(FileSystem& fileSystem, const std::string& folder,
                  const std::vector<std::string>& masks, FileList& Dummy_List, bool SubDir,
                  int File_Attributes, const SearchDisplay& display = {},
                  PathStyle style = kNativeStyle);

}  // namespace halvaro::fs
