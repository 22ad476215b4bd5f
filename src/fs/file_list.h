#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
// lists. Built for a million paths: a text is kept as its folder (up to its
// last '/', stored once for all its files, with the files' device) and its
// name, both packed in large blocks, and 20 bytes beside them; a list filled
// at once is sorted once when it is first read (n log n comparisons in all,
// which never join folder and name); a text added to a sorted list costs log n
// comparisons. The collator must outlive the list.
class FileList {
public:
    // From this many texts on, a sort runs in parts on sortThreads() threads at once.
    static constexpr std::size_t kSortInHalvesFrom = std::size_t{1} << 16;
    // How many threads sort a long list: 2, 4 or 8.
    static std::size_t sortThreads();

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

    // Entry `index` in sorted order.
    std::string path(std::size_t index) const;
    FileId identity(std::size_t index) const;
    CollectedFile file(std::size_t index) const;

    // The texts in sorted order.
    std::vector<std::string> toVector() const;

    // Iterates pairs of text and identity, in sorted order.
    class Iterator {
    public:
        Iterator(const FileList* list, std::size_t index) : m_list(list), m_index(index) {}
        std::pair<std::string, FileId> operator*() const {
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
    // A text's place in the blocks: block (24 bits), offset in the block (20
    // bits) and length (20 bits); places grow in the order the texts were added.
    using Place = std::uint64_t;

    // A name with its folder and the inode of its identity, in 32-bit words
    // so that a million of them take 20 MB.
    struct Item {
        std::uint32_t name[2];
        std::uint32_t inode[2];
        std::uint32_t folder;
        Place namePlace() const { return (Place{name[1]} << 32) | name[0]; }
        std::uint64_t inodeNumber() const { return (std::uint64_t{inode[1]} << 32) | inode[0]; }
    };
    struct Folder {
        Place text;
        std::uint64_t device;
    };
    struct FolderKey {
        std::string_view text;
        std::uint64_t device;
        friend bool operator==(const FolderKey&, const FolderKey&) = default;
    };
    struct FolderKeyHash {
        std::size_t operator()(const FolderKey& key) const;
    };

    Place store(std::string_view text);
    std::string_view text(Place place) const;
    std::uint32_t folderOf(std::string_view folder, std::uint64_t device);
    std::string_view folderText(const Item& item) const;
    std::string_view nameText(const Item& item) const;
    // The collator's order of the texts of `a` and `b`.
    int compare(const Item& a, const Item& b) const;
    int compare(const Item& item, std::string_view path) const;
    bool same(const Item& a, const Item& b) const;
    bool is(const Item& item, std::string_view path) const;
    void sortPending() const;

    const Collator* m_collator;
    std::size_t m_sortInHalvesFrom;
    // The texts, packed into blocks that never move.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockUsed = 0;
    std::vector<Folder> m_folders;
    std::unordered_map<FolderKey, std::uint32_t, FolderKeyHash> m_folderIndex;
    // The folder of the text added last: the files of one folder come together.
    std::uint32_t m_lastFolder = UINT32_MAX;
    // Mutable: reading a list sorts what was added since.
    mutable std::vector<Item> m_items;
    // m_items[0, m_sorted) is sorted and free of duplicates.
    mutable std::size_t m_sorted = 0;
};

}  // namespace halvaro::fs
