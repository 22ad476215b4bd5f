#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

namespace halvaro::fs {

// Whether a file system allows a step of writing a copy; Unknown until tried.
enum class Ability { Unknown, Yes, No };

// What a mounted file system allows a copy, learned from the files written
// there, so that a call it refuses is not tried again for every file.
struct WriteAbilities {
    std::string mountPoint;
    std::atomic<Ability> unnamedFiles{Ability::Unknown};     // O_TMPFILE
    std::atomic<Ability> renameNoReplace{Ability::Unknown};  // renameat2 with RENAME_NOREPLACE
    std::atomic<Ability> hardLinks{Ability::Unknown};        // link()
    std::atomic<Ability> modes{Ability::Unknown};            // fchmod()
    // Served in user space or FAT-like: times set on the open file may not
    // survive its closing, so they are read back after it.
    bool verifyTimes = false;
    // Times are stored in local time: a difference of exactly one hour is the
    // change between summer and winter time, not a different time.
    bool localTime = false;
};

// The abilities of the file systems one run has written to, one entry a
// mount, made the first time a file system refuses a step. It lives with the
// run's target: the next run may find another drive mounted at the same place.
class WriteAbilityRegistry {
public:
    // The entry of the mount holding the absolute `path`; null when none was made.
    WriteAbilities* find(const std::string& path);
    // The entry of the mount holding the absolute `path`, made now when missing.
    WriteAbilities& learn(const std::string& path);

    // True the first time it is asked for `folder`, false after.
    bool firstVisit(const std::string& folder);

private:
    std::mutex m_mutex;
    std::deque<WriteAbilities> m_entries;
    std::unordered_set<std::string> m_visited;
};

}  // namespace halvaro::fs
