/*
 * Keeps what is known of each mount and finds it by path, the longest matching mount point
 * winning. Lookups, additions and visits share one mutex.
 */
#include "fs/linux_write_abilities.h"

#include "fs/linux_mount_table.h"
#include "fs/linux_target_traits.h"

namespace halvaro::fs {

namespace {

WriteAbilities* holding(std::deque<WriteAbilities>& entries, const std::string& path) {
    WriteAbilities* best = nullptr;
    for (WriteAbilities& entry : entries) {
        if (mountPointHolds(entry.mountPoint, path) &&
            (best == nullptr || entry.mountPoint.size() > best->mountPoint.size())) {
            best = &entry;
        }
    }
    return best;
}

}  // namespace

WriteAbilities* WriteAbilityRegistry::find(const std::string& path) {
    const std::lock_guard lock(m_mutex);
    return holding(m_entries, path);
}

WriteAbilities& WriteAbilityRegistry::learn(const std::string& path) {
    // Done before locking, as it reads the mount table and may run blkid.
    const MountKind kind = mountKindOf(path);
    const std::lock_guard lock(m_mutex);
    WriteAbilities* known = holding(m_entries, path);
    // The entry found may be an outer mount's: with only "/" known, a path on /media/usb finds
    // "/", and a new entry is made.
    if (known != nullptr && known->mountPoint == kind.mountPoint) return *known;
    // A deque grows at its end without moving its elements, so pointers handed out earlier stay
    // valid.
    WriteAbilities& entry = m_entries.emplace_back();
    entry.mountPoint = kind.mountPoint.empty() ? path : kind.mountPoint;
    entry.localTime = kind.family != FileSystemFamily::Other;
    entry.verifyTimes = kind.userSpace || entry.localTime;
    return entry;
}

bool WriteAbilityRegistry::firstVisit(const std::string& folder) {
    const std::lock_guard lock(m_mutex);
    return m_visited.insert(folder).second;
}

}  // namespace halvaro::fs
