#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
// lists. Built for a million paths: the texts lie packed in large blocks,
// about 24 bytes a path beside its text, and a list filled at once is
// sorted once when it is first read (n log n comparisons in all); a text
// added to a sorted list costs log n comparisons. The collator must outlive
// the list.
class FileList {
public:
    // From this many texts on, a sort runs in two halves on two threads at once.
    static constexpr std::size_t kSortInHalvesFrom = std::size_t{1} << 16;

    explicit FileList(const Collator& collator, std::size_t sortInHalvesFrom = kSortInHalvesFrom);

    // Adds `path`; a text equal to one already there is dropped (the first
    // one added stays, with its identity).
    void add(std::string_view path, FileId identity = {});
    // Adds the path of `name` in `folder` (which ends in a separator).
    void add(std::string_view folder, std::string_view name, FileId identity);

    // Removes `path`; returns whether it was there.
    bool remove(std::string_view path);
    // Removes every path `matches` holds true for; returns them in order.
    std::vector<std::string> removeIf(const std::function<bool(std::string_view)>& matches);

    void clear();
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    bool contains(std::string_view path) const;

    // Entry `index` in sorted order; the text stays valid while the list is
    // not changed.
    std::string_view path(std::size_t index) const;
    FileId identity(std::size_t index) const;
    CollectedFile file(std::size_t index) const;

    // The texts in sorted order.
    std::vector<std::string> toVector() const;

    // Iterates pairs of text and identity, in sorted order.
    class Iterator {
    public:
        Iterator(const FileList* list, std::size_t index) : m_list(list), m_index(index) {}
        std::pair<std::string_view, FileId> operator*() const {
            return {m_list->path(m_index), m_list->identity(m_index)};
        }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        const FileList* m_list;
        std::size_t m_index;
    };
    Iterator begin() const;
    Iterator end() const;

private:
    // A text's place: block (24 bits), offset in the block (20 bits) and
    // length (20 bits); places grow in the order the texts were added.
    struct Item {
        std::uint64_t place;
        FileId identity;
    };

    void sortPending() const;
    std::string_view text(const Item& item) const;

    const Collator* m_collator;
    std::size_t m_sortInHalvesFrom;
    // The texts, packed into blocks that never move.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockUsed = 0;
    // Mutable: reading a list sorts what was added since.
    mutable std::vector<Item> m_items;
    // m_items[0, m_sorted) is sorted and free of duplicates.
    mutable std::size_t m_sorted = 0;
};

}  // namespace halvaro::fs
