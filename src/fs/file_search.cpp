#include "fs/file_search.h"

#include <algorithm>

#include "fs/mask_match.h"

namespace halvaro::fs {

namespace {

// One walk from a start folder. Holds the identities of the folders it is
// inside, so a link back up the tree is not followed a second time.
class Walk {
public:
    Walk(FileSystem& fileSystem, const std::vector<std::string>& masks, FileList& list, bool subDir,
         int attributes, const SearchVisitor& visit)
        : m_fileSystem(fileSystem),
          m_masks(masks),
          m_list(list),
          m_subDir(subDir),
          m_attributes(attributes),
          m_visit(visit),
          m_separator(separator(fileSystem.pathStyle())) {}

    void run(const std::string& folder) {
        if (m_masks.empty()) return;
        enter(folder);
    }

private:
    void enter(const std::string& folder) {
        FolderId id;
        const bool known = m_subDir && m_fileSystem.folderId(folder, id);
        if (known) {
            if (std::find(m_inside.begin(), m_inside.end(), id) != m_inside.end()) return;
            m_inside.push_back(id);
        }
        walk(folder);
        if (known) m_inside.pop_back();
    }

    void walk(const std::string& folder) {
        std::vector<DirEntry> entries;
        // A folder that cannot be read lists nothing, which is all we need.
        m_fileSystem.listDirectory(folder, entries);
        for (const auto& entry : entries) {
            if (passesAttributes(entry, m_attributes) && m_masks.matchesAny(entry.name)) {
                m_list.add(folder + entry.name);
            }
        }
        if (!m_subDir) return;
        for (const auto& entry : entries) {
            if (!passesAttributes(entry, m_attributes | kAttrDirectory)) continue;
            const std::string path = folder + entry.name + m_separator;
            if (entry.isDirectory && entry.name.front() != '.') enter(path);
            if (m_visit) m_visit(path);
        }
    }

    FileSystem& m_fileSystem;
    MaskSet m_masks;
    FileList& m_list;
    bool m_subDir;
    int m_attributes;
    const SearchVisitor& m_visit;
    char m_separator;
    std::vector<FolderId> m_inside;
};

}  // namespace

bool passesAttributes(const DirEntry& entry, int attributes) {
    if (entry.hidden && (attributes & kAttrHidden) == 0) return false;
    if (entry.system && (attributes & kAttrSystem) == 0) return false;
    if (entry.isDirectory && (attributes & kAttrDirectory) == 0) return false;
    return true;
}

void suchen(FileSystem& fileSystem, const std::string& Verzeichnis, FileList& Dummy_List,
            bool SubDir, int File_Attributes, const SearchVisitor& visit) {
    const PathStyle style = fileSystem.pathStyle();
    searchFolder(fileSystem, std::string(directoryPart(Verzeichnis, style)),
                 {std::string(namePart(Verzeichnis, style))}, Dummy_List, SubDir, File_Attributes,
                 visit);
}

void searchFolder(FileSystem& fileSystem, const std::string& folder,
                  const std::vector<std::string>& masks, FileList& Dummy_List, bool SubDir,
                  int File_Attributes, const SearchVisitor& visit) {
    Walk(fileSystem, masks, Dummy_List, SubDir, File_Attributes, visit).run(folder);
}

}  // namespace halvaro::fs
