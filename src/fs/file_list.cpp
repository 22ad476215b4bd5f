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
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kOffsetBits) - 1;

// A list sorted already takes a few new texts one by one (log n comparisons
// each); more are sorted in with the rest.
constexpr std::size_t kInsertOneByOne = 8;

// Sorts `items` by `less`, a list of `halvesFrom` items or more in two halves
// at once, merged then.
template <typename Item, typename Less>
void sortInHalves(std::vector<Item>& items, const Less& less, std::size_t halvesFrom) {
    if (items.size() >= halvesFrom) {
        const auto middle = items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2);
        std::optional<std::thread> other;
        try {
            other.emplace([&] { std::sort(items.begin(), middle, less); });
        } catch (const std::system_error&) {
            // No thread to be had: one sort for all.
        }
        if (other) {
            std::sort(middle, items.end(), less);
            other->join();
            std::inplace_merge(items.begin(), middle, items.end(), less);
            return;
        }
    }
    std::sort(items.begin(), items.end(), less);
}

}  // namespace

FileList::FileList(const Collator& collator, std::size_t sortInHalvesFrom)
    : m_collator(&collator), m_sortInHalvesFrom(sortInHalvesFrom) {}

void FileList::add(std::string_view path, FileId identity) { add(path, {}, identity); }

void FileList::add(std::string_view folder, std::string_view name, FileId identity) {
    const std::size_t size = folder.size() + name.size();
    if (size >= kBlockSize) throw std::length_error("path longer than 1 MiB");
    if (m_blocks.empty() || m_blockUsed + size > kBlockSize) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        m_blockUsed = 0;
    }
    char* at = m_blocks.back().get() + m_blockUsed;
    // std::copy, not memcpy: an empty view may carry a null pointer.
    std::copy(name.begin(), name.end(), std::copy(folder.begin(), folder.end(), at));
    const std::uint64_t block = m_blocks.size() - 1;
    m_items.push_back(
        {(block << (kOffsetBits + kSizeBits)) | (m_blockUsed << kSizeBits) | size, identity});
    m_blockUsed += size;
}

std::string_view FileList::text(const Item& item) const {
    const std::uint64_t block = item.place >> (kOffsetBits + kSizeBits);
    const std::uint64_t offset = (item.place >> kSizeBits) & kFieldMask;
    return {m_blocks[block].get() + offset, static_cast<std::size_t>(item.place & kFieldMask)};
}

void FileList::sortPending() const {
    if (m_sorted == m_items.size()) return;
    const auto less = [this](const Item& a, const Item& b) {
        const int order = m_collator->compare(text(a), text(b));
        // Equal texts keep the order they were added in: the first one stays.
        return order != 0 ? order < 0 : a.place < b.place;
    };
    const auto same = [this](const Item& a, const Item& b) { return text(a) == text(b); };
    if (m_items.size() - m_sorted <= kInsertOneByOne && m_sorted > kInsertOneByOne) {
        while (m_sorted < m_items.size()) {
            const Item item = m_items[m_sorted];
            const auto at = std::lower_bound(m_items.begin(), m_items.begin() + m_sorted, item,
                                             [&](const Item& a, const Item& b) {
                                                 return m_collator->compare(text(a), text(b)) < 0;
                                             });
            if (at != m_items.begin() + m_sorted && same(*at, item)) {
                m_items.erase(m_items.begin() + m_sorted);
                continue;
            }
            std::rotate(at, m_items.begin() + m_sorted, m_items.begin() + m_sorted + 1);
            ++m_sorted;
        }
        return;
    }
    sortInHalves(m_items, less, m_sortInHalvesFrom);
    m_items.erase(std::unique(m_items.begin(), m_items.end(), same), m_items.end());
    m_sorted = m_items.size();
}

bool FileList::remove(std::string_view path) {
    sortPending();
    const auto at = std::lower_bound(
        m_items.begin(), m_items.end(), path,
        [this](const Item& a, std::string_view b) { return m_collator->compare(text(a), b) < 0; });
    if (at == m_items.end() || text(*at) != path) return false;
    m_items.erase(at);
    m_sorted = m_items.size();
    return true;
}

std::vector<std::string> FileList::removeIf(const std::function<bool(std::string_view)>& matches) {
    sortPending();
    std::vector<std::string> removed;
    const auto kept = std::remove_if(m_items.begin(), m_items.end(), [&](const Item& item) {
        if (!matches(text(item))) return false;
        removed.emplace_back(text(item));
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
    m_sorted = 0;
}

std::size_t FileList::size() const {
    sortPending();
    return m_items.size();
}

bool FileList::contains(std::string_view path) const {
    sortPending();
    const auto at = std::lower_bound(
        m_items.begin(), m_items.end(), path,
        [this](const Item& a, std::string_view b) { return m_collator->compare(text(a), b) < 0; });
    return at != m_items.end() && text(*at) == path;
}

std::string_view FileList::path(std::size_t index) const {
    sortPending();
    return text(m_items[index]);
}

FileId FileList::identity(std::size_t index) const {
    sortPending();
    return m_items[index].identity;
}

CollectedFile FileList::file(std::size_t index) const {
    return {std::string(path(index)), identity(index)};
}

std::vector<std::string> FileList::toVector() const {
    sortPending();
    std::vector<std::string> texts;
    texts.reserve(m_items.size());
    for (const Item& item : m_items) texts.emplace_back(text(item));
    return texts;
}

FileList::Iterator FileList::begin() const {
    sortPending();
    return {this, 0};
}

FileList::Iterator FileList::end() const {
    sortPending();
    return {this, m_items.size()};
}

}  // namespace halvaro::fs
