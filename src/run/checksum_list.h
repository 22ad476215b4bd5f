#pragma once

#include <map>
#include <string>
#include <string_view>

#include "fs/content_hash.h"
#include "fs/error.h"
#include "fs/file_system.h"

namespace halvaro::run {

// The name of a backup's checksum list, in the backup's folder.
inline constexpr const char* kChecksumListName = "Halvaro-Pruefsummen.xxh128";

// The checksum list of one backup: each file the program wrote into it,
// relative to the backup's folder, with the XXH3-128 checksum of its bytes,
// one line a file in the form `xxh128sum -c` reads ("<32 hex digits>  <name>").
class ChecksumList {
public:
    // The entries of `text`; a line that is no entry (damaged, from another
    // tool) is left out.
    static ChecksumList parse(std::string_view text);

    // The list's text, its files in bytewise order of their names.
    std::string text() const;

    // Sets the checksum of file `name`. False, and nothing set, for a name the
    // list cannot hold: one with a line break, which xxh128sum would misread.
    bool set(const std::string& name, const fs::ContentHash& hash);

    const std::map<std::string, fs::ContentHash>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

private:
    std::map<std::string, fs::ContentHash> m_entries;
};

// Reads the list of the backup in folder `folder` below `root` (relative,
// empty or ending in a separator); NotFound when it has none. With
// `fromDrive` it is read past the system's cache (TargetRoot::openFile).
// kNotAChecksumList for a file there that holds text but no entry.
fs::Error loadChecksumList(fs::TargetRoot& root, const std::string& folder, bool fromDrive,
                           ChecksumList& out);

// Writes `list` as the list of the backup in `folder` below `root` like every
// copy: to an unpublished file, flushed to the drive, then published over
// the old list at once, so that a reader never finds half a list.
fs::Error saveChecksumList(fs::TargetRoot& root, const std::string& folder,
                           const ChecksumList& list);

}  // namespace halvaro::run
