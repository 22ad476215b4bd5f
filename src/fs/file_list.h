#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "fs/collation.h"
#include "fs/file_system.h"

namespace halvaro::fs {

// A file as the collection found it: its full path and, where the file
// system tells it, its identity, so the copy can check it opens that file.
struct CollectedFile {
    std::string path;
    FileId identity;  // all 0: unknown (reached through a link, or not told)
    bool known() const { return identity.inode != 0; }
};

// A sorted list of texts free of duplicates, ordered by a Collator: the run's
// list of files (each with its identity) and the exclusion filter's working
// lists. Adding costs O(log n). The collator must outlive the list.
class FileList {
public:
    explicit FileList(const Collator& collator);

    // Adds `path` at its sorted place; returns false and changes nothing when
    // an equal text is already there.
    bool add(std::string path, FileId identity = {});

    // Removes `path`; returns whether it was there.
    bool remove(const std::string& path);

    void clear();
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    bool contains(const std::string& path) const;

    // The texts in sorted order.
    std::vector<std::string> toVector() const;
    // The files in sorted order, with their identities.
    std::vector<CollectedFile> files() const;

    // Iterates pairs of text and identity, in sorted order.
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    struct Less {
        const Collator* collator;
        bool operator()(const std::string& a, const std::string& b) const {
            return collator->compare(a, b) < 0;
        }
    };
    std::map<std::string, FileId, Less> m_items;
};

}  // namespace halvaro::fs
