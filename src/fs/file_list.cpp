#include "fs/file_list.h"

#include <utility>

namespace halvaro::fs {

FileList::FileList(const Collator& collator) : m_items(Less{&collator}) {}

bool FileList::add(std::string path, FileId identity) {
    return m_items.try_emplace(std::move(path), identity).second;
}

bool FileList::remove(const std::string& path) { return m_items.erase(path) > 0; }

void FileList::clear() { m_items.clear(); }

bool FileList::contains(const std::string& path) const { return m_items.count(path) > 0; }

std::vector<std::string> FileList::toVector() const {
    std::vector<std::string> paths;
    paths.reserve(m_items.size());
    for (const auto& [path, identity] : m_items) paths.push_back(path);
    return paths;
}

std::vector<CollectedFile> FileList::files() const {
    std::vector<CollectedFile> files;
    files.reserve(m_items.size());
    for (const auto& [path, identity] : m_items) files.push_back({path, identity});
    return files;
}

}  // namespace halvaro::fs
