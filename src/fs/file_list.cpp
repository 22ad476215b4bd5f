#include "fs/file_list.h"

#include <utility>

namespace halvaro::fs {

FileList::FileList(const Collator& collator) : m_items(Less{&collator}) {}

bool FileList::add(std::string path) { return m_items.insert(std::move(path)).second; }

bool FileList::remove(const std::string& path) { return m_items.erase(path) > 0; }

void FileList::clear() { m_items.clear(); }

bool FileList::contains(const std::string& path) const { return m_items.count(path) > 0; }

std::vector<std::string> FileList::toVector() const { return {m_items.begin(), m_items.end()}; }

}  // namespace halvaro::fs
