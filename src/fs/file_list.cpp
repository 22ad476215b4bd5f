/*
 * Packs texts into large blocks and keeps a small item for each, naming a place in the blocks, a
 * folder entry and an inode. Adding appends an unsorted item; the first read or removal after it
 * goes through sortPending, which sorts the items and drops duplicates, so a const call may
 * rewrite m_items and needs the same locking as a write. Folder entries, their index and the items
 * point into the blocks, which stay put until clear() or the list's end.
 */
#include "fs/file_list.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace halvaro::fs {

namespace {

constexpr int kOffsetBits = 20;
constexpr int kSizeBits = 20;
constexpr std::size_t kBlockSize = std::size_t{1} << kOffsetBits;
// One mask serves both offset and length, so kOffsetBits and kSizeBits must stay equal.
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kOffsetBits) - 1;

// A list sorted already takes a few new texts one by one (log n comparisons
// each); more are sorted in with the rest.
constexpr std::size_t kInsertOneByOne = 8;

// Sorts [begin, end) by `less`: in two halves at once, each sorted the same
// way with `depth` - 1, and merged then; with depth 0 in one.
template <typename Iterator, typename Less>
void sortInParts(Iterator begin, Iterator end, const Less& less, int depth) {
    // `less` runs on several threads at once here, so neither it nor the collator behind it may
    // change shared state.
    if (depth > 0) {
        const Iterator middle = begin + (end - begin) / 2;
        std::optional<std::thread> other;
        try {
            other.emplace([&] { sortInParts(begin, middle, less, depth - 1); });
        } catch (const std::system_error&) {
            // No thread to be had: one sort for all.
        }
        if (other) {
            sortInParts(middle, end, less, depth - 1);
            // The merge needs both halves finished, and the thread's lambda refers to this call's
            // locals, so the join comes before either is used or left.
            other->join();
            std::inplace_merge(begin, middle, end, less);
            return;
        }
    }
    std::sort(begin, end, less);
}

// Sorts `items` by `less`, a list of `halvesFrom` items or more in parts at
// once, one a thread.
template <typename Item, typename Less>
void sortInHalves(std::vector<Item>& items, const Less& less, std::size_t halvesFrom) {
    // Each level doubles the parts: with 8 threads the loop stops at depth 3, giving 8 parts; with
    // 2 it stops at depth 1. A short list keeps depth 0 and starts no thread.
    int depth = 0;
    if (items.size() >= halvesFrom) {
        while ((std::size_t{2} << depth) <= FileList::sortThreads()) ++depth;
    }
    sortInParts(items.begin(), items.end(), less, depth);
}

}  // namespace

std::size_t FileList::sortThreads() {
    // Two at least, as a second thread costs little; up to eight where the
    // machine has them (beyond, the merges that follow the parts take over).
    const unsigned threads = std::thread::hardware_concurrency();
    // An unknown thread count is reported as 0 and gives 2. The answers are powers of two because
    // the sort halves its range; 6 threads give 4.
    return threads >= 8 ? 8 : threads >= 4 ? 4 : 2;
}

FileList::FileList(const Collator& collator, std::size_t sortInHalvesFrom)
    : m_collator(&collator), m_sortInHalvesFrom(sortInHalvesFrom) {}

std::size_t FileList::FolderKeyHash::operator()(const FolderKey& key) const {
    // The same folder text on two devices makes two entries, so the device goes into the hash as
    // well as the comparison.
    return std::hash<std::string_view>()(key.text) ^ (key.device * 0x9E3779B97F4A7C15u);
}

void FileList::add(std::string_view path, FileId identity) {
    // The slash stays with the folder: "/a/b.txt" becomes "/a/" and "b.txt". A path without a
    // slash gets an empty folder, one ending in a slash an empty name.
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string_view::npos ? 0 : slash + 1;
    add(path.substr(0, name), path.substr(name), identity);
}

void FileList::add(std::string_view folder, std::string_view name, FileId identity) {
    // Keeps folder and name each below a block's size, so that either fits into one block and its
    // length into 20 bits. Checked before anything is stored, so a refused path leaves the list as
    // it was.
    if (folder.size() + name.size() >= kBlockSize)
        throw std::length_error("path longer than 1 MiB");
    if (name.find('/') != std::string_view::npos) {
        // Kept as folder and name as add(path) would keep it.
        std::string path(folder);
        path += name;
        // Ends after one more round, as the split at the last slash leaves none in the name: "/a/"
        // with "b/c.txt" is stored as "/a/b/" and "c.txt".
        add(path, identity);
        return;
    }
    const std::uint32_t folderIndex = folderOf(folder, identity.device);
    const Place place = store(name);
    // The item lands behind m_sorted, where the next read finds it. The low words go first, as
    // namePlace() and inodeNumber() expect. A duplicate is not noticed yet, and its bytes stay in
    // the block even after its item is dropped.
    m_items.push_back({{static_cast<std::uint32_t>(place), static_cast<std::uint32_t>(place >> 32)},
                       {static_cast<std::uint32_t>(identity.inode),
                        static_cast<std::uint32_t>(identity.inode >> 32)},
                       folderIndex});
}

FileList::Place FileList::store(std::string_view text) {
    // An empty text takes a byte too: places tell the order texts came in.
    const std::size_t taken = std::max<std::size_t>(text.size(), 1);
    // A text is not split over two blocks; the rest of a block too full for it stays unused. As at
    // least one byte is asked for, the offset stays below kBlockSize and cannot spill into the
    // block number.
    if (m_blocks.empty() || m_blockUsed + taken > kBlockSize) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        m_blockUsed = 0;
    }
    // std::copy, not memcpy: an empty view may carry a null pointer.
    std::copy(text.begin(), text.end(), m_blocks.back().get() + m_blockUsed);
    const std::uint64_t block = m_blocks.size() - 1;
    // For example, 5 bytes at offset 300 of block 1 give (1 << 40) | (300 << 20) | 5. With the
    // block in the highest bits, a later text has the greater place.
    const Place place =
        (block << (kOffsetBits + kSizeBits)) | (m_blockUsed << kSizeBits) | text.size();
    m_blockUsed += taken;
    return place;
}

std::string_view FileList::text(Place place) const {
    const std::uint64_t block = place >> (kOffsetBits + kSizeBits);
    const std::uint64_t offset = (place >> kSizeBits) & kFieldMask;
    return {m_blocks[block].get() + offset, static_cast<std::size_t>(place & kFieldMask)};
}

std::uint32_t FileList::folderOf(std::string_view folder, std::uint64_t device) {
    // Files of one folder usually follow one another, so comparing with the last folder often
    // saves hashing the text.
    if (m_lastFolder != UINT32_MAX && m_folders[m_lastFolder].device == device &&
        text(m_folders[m_lastFolder].text) == folder) {
        return m_lastFolder;
    }
    if (const auto it = m_folderIndex.find({folder, device}); it != m_folderIndex.end()) {
        m_lastFolder = it->second;
        return m_lastFolder;
    }
    // UINT32_MAX stands for "no last folder" and must not become a folder's index.
    if (m_folders.size() >= UINT32_MAX - 1) throw std::length_error("too many folders");
    const Place place = store(folder);
    m_lastFolder = static_cast<std::uint32_t>(m_folders.size());
    m_folders.push_back({place, device});
    // The key views the stored copy, not `folder`, whose characters belong to the caller and may
    // be gone after the call.
    m_folderIndex.emplace(FolderKey{text(place), device}, m_lastFolder);
    return m_lastFolder;
}

std::string_view FileList::folderText(const Item& item) const {
    return text(m_folders[item.folder].text);
}

std::string_view FileList::nameText(const Item& item) const { return text(item.namePlace()); }

int FileList::compare(const Item& a, const Item& b) const {
    return m_collator->comparePaths(folderText(a), nameText(a), folderText(b), nameText(b));
}

int FileList::compare(const Item& item, std::string_view path) const {
    // The path goes in whole as a folder with an empty name, so comparePaths must order a text
    // alike wherever it is split.
    return m_collator->comparePaths(folderText(item), nameText(item), path, {});
}

bool FileList::same(const Item& a, const Item& b) const {
    if (a.folder == b.folder) return nameText(a) == nameText(b);
    const std::string_view folderA = folderText(a);
    const std::string_view folderB = folderText(b);
    const std::string_view nameA = nameText(a);
    const std::string_view nameB = nameText(b);
    // The same text in two folder entries: another device, or a text added
    // whole beside one added as folder and name, split elsewhere.
    if (folderA.size() + nameA.size() != folderB.size() + nameB.size()) return false;
    const std::string_view shorter = folderA.size() < folderB.size() ? folderA : folderB;
    const std::string_view longer = folderA.size() < folderB.size() ? folderB : folderA;
    const std::string_view nameOfShorter = folderA.size() < folderB.size() ? nameA : nameB;
    const std::string_view nameOfLonger = folderA.size() < folderB.size() ? nameB : nameA;
    // "/a" + "b" and "/" + "ab" are both "/ab": the longer folder starts with "/", its remaining
    // "a" begins the name "ab", and what follows, "b", equals the other name. Equal total lengths
    // keep both substr calls in range.
    return longer.starts_with(shorter) &&
           nameOfShorter.substr(0, longer.size() - shorter.size()) ==
               longer.substr(shorter.size()) &&
           nameOfShorter.substr(longer.size() - shorter.size()) == nameOfLonger;
}

bool FileList::is(const Item& item, std::string_view path) const {
    const std::string_view folder = folderText(item);
    return path.size() == folder.size() + nameText(item).size() && path.starts_with(folder) &&
           path.substr(folder.size()) == nameText(item);
}

void FileList::sortPending() const {
    if (m_sorted == m_items.size()) return;
    const auto less = [this](const Item& a, const Item& b) {
        const int order = compare(a, b);
        // Equal texts keep the order they were added in: the first one stays.
        return order != 0 ? order < 0 : a.namePlace() < b.namePlace();
    };
    const auto same = [this](const Item& a, const Item& b) { return this->same(a, b); };
    // With 1000 sorted texts, 3 new ones are inserted singly, while 9 cause a full sort. A sorted
    // part of 8 or fewer is simply sorted again.
    if (m_items.size() - m_sorted <= kInsertOneByOne && m_sorted > kInsertOneByOne) {
        while (m_sorted < m_items.size()) {
            const Item item = m_items[m_sorted];
            const auto at = std::lower_bound(
                m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_sorted), item,
                [&](const Item& a, const Item& b) { return compare(a, b) < 0; });
            // When the new text belongs last, `at` points to the new item itself; without the
            // first test it would count as its own duplicate and be lost.
            if (at != m_items.begin() + static_cast<std::ptrdiff_t>(m_sorted) && same(*at, item)) {
                m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(m_sorted));
                continue;
            }
            // Moves the new item to `at` and the later ones up by one: b d f with c behind them
            // becomes b c d f.
            std::rotate(at, m_items.begin() + static_cast<std::ptrdiff_t>(m_sorted),
                        m_items.begin() + static_cast<std::ptrdiff_t>(m_sorted) + 1);
            ++m_sorted;
        }
        return;
    }
    sortInHalves(m_items, less, m_sortInHalvesFrom);
    // Equal texts are neighbours now, earliest place first, and std::unique keeps the first of
    // each run, so the identity added first survives.
    m_items.erase(std::unique(m_items.begin(), m_items.end(), same), m_items.end());
    m_sorted = m_items.size();
}

bool FileList::remove(std::string_view path) {
    // Pending duplicates must be dropped first; then erasing one item removes the text altogether.
    sortPending();
    const auto at =
        std::lower_bound(m_items.begin(), m_items.end(), path,
                         [this](const Item& a, std::string_view b) { return compare(a, b) < 0; });
    if (at == m_items.end() || !is(*at, path)) return false;
    m_items.erase(at);
    // m_sorted must shrink with the list: left larger than the size, it would make the next
    // sortPending count a wrapped, huge number of new items.
    m_sorted = m_items.size();
    return true;
}

std::vector<std::string> FileList::removeIf(const std::function<bool(std::string_view)>& matches) {
    sortPending();
    std::vector<std::string> removed;
    std::string path;
    const auto kept = std::remove_if(m_items.begin(), m_items.end(), [&](const Item& item) {
        // One buffer serves all calls, so the view `matches` gets holds only until it returns.
        // `matches` must not use this list, whose items are being moved.
        path.assign(folderText(item)).append(nameText(item));
        if (!matches(path)) return false;
        removed.push_back(path);
        return true;
    });
    m_items.erase(kept, m_items.end());
    m_sorted = m_items.size();
    return removed;
}

void FileList::clear() {
    m_items.clear();
    m_blocks.clear();
    m_blockUsed = 0;
    m_folders.clear();
    // The keys are views into the blocks just freed, so the index has to be emptied together with
    // them.
    m_folderIndex.clear();
    // Otherwise folderOf would look up a folder entry that no longer exists.
    m_lastFolder = UINT32_MAX;
    m_sorted = 0;
}

std::size_t FileList::size() const {
    // Duplicates are found by sorting, so the count is not known before.
    sortPending();
    return m_items.size();
}

bool FileList::contains(std::string_view path) const {
    sortPending();
    const auto at =
        std::lower_bound(m_items.begin(), m_items.end(), path,
                         [this](const Item& a, std::string_view b) { return compare(a, b) < 0; });
    return at != m_items.end() && is(*at, path);
}

std::string FileList::path(std::size_t index) const {
    sortPending();
    // `index` is not checked and must be below size(). An index taken before an add may name
    // another entry afterwards.
    const Item& item = m_items[index];
    std::string text(folderText(item));
    text += nameText(item);
    return text;
}

FileId FileList::identity(std::size_t index) const {
    sortPending();
    const Item& item = m_items[index];
    // The device is stored once with the folder, the inode with the item; together they give back
    // the identity passed to add.
    return {m_folders[item.folder].device, item.inodeNumber()};
}

CollectedFile FileList::file(std::size_t index) const { return {path(index), identity(index)}; }

std::vector<std::string> FileList::toVector() const {
    sortPending();
    std::vector<std::string> texts;
    texts.reserve(m_items.size());
    for (const Item& item : m_items) {
        texts.emplace_back(folderText(item));
        texts.back() += nameText(item);
    }
    return texts;
}

FileList::Iterator FileList::begin() const {
    sortPending();
    // Iterators hold an index, not a pointer, and follow the list as it is when read; adding or
    // removing during a loop shifts the entries under them.
    return {this, 0};
}

FileList::Iterator FileList::end() const {
    sortPending();
    return {this, m_items.size()};
}

}  // namespace halvaro::fs
