#include "fs/file_search.h"

#include <algorithm>
#include <deque>

#include "fs/mask_match.h"
#include "fs/own_temporaries.h"

namespace halvaro::fs {

namespace {

// One walk from a start folder, within the scope of its collection.
class Walk {
public:
    Walk(FileSystem& fileSystem, const std::vector<std::string>& masks, FileList& list, bool subDir,
         int attributes, SearchScope& scope)
        : m_fileSystem(fileSystem),
          m_masks(masks),
          m_list(list),
          m_subDir(subDir),
          m_attributes(attributes),
          m_scope(scope),
          m_separator(separator(fileSystem.pathStyle())) {}

    void run(const std::string& folder) {
        if (m_masks.empty() || m_scope.ended) return;
        FileId id;
        if (m_fileSystem.folderId(folder, id)) {
            m_startOnPseudo = m_fileSystem.onPseudoFileSystem(id);
            if (excluded(folder, id)) return;
            // Only a walk with subfolders leaves a mark, so a flat search never blocks a later
            // one. A second deep walk from the same start in one scope ends here.
            if (m_subDir && !m_scope.entered.insert(id).second) return;
        }
        walk(folder, id);
        // Links to folders come after the whole tree of real folders: a folder
        // reached both ways is searched under its real path.
        while (!m_links.empty() && !m_scope.ended) {
            // Taken off the queue before enter(), which may append further links found behind this
            // one; the loop then follows those too.
            const std::string link = std::move(m_links.front());
            m_links.pop_front();
            enter(link);
        }
    }

private:
    bool excluded(const std::string& folder, const FileId& id) {
        const auto& never = m_scope.excluded;
        if (std::find(never.begin(), never.end(), id) == never.end()) return false;
        if (m_scope.excludedMet) m_scope.excludedMet(folder);
        return true;
    }

    // Lists a subfolder and searches it, when it is one to enter: what
    // passes over it needs its identity, which comes with its listing.
    void enter(const std::string& folder) {
        FileId id;
        std::vector<DirEntry> entries;
        if (const Error error = m_fileSystem.listFolder(folder, entries, id); error.failed()) {
            // A folder never to enter is passed over silently, readable or not.
            if (m_fileSystem.folderId(folder, id) && passedOver(folder, id)) return;
            if (m_scope.unreadable) m_scope.unreadable(folder, error);
            return;
        }
        if (id.inode != 0 && passedOver(folder, id)) return;
        search(folder, id, entries);
    }

    // Whether subfolder `folder`, whose identity is `id`, is not to be
    // searched: on a pseudo file system, excluded, or entered before.
    bool passedOver(const std::string& folder, const FileId& id) {
        if (!m_startOnPseudo && m_fileSystem.onPseudoFileSystem(id)) return true;
        return excluded(folder, id) || !m_scope.entered.insert(id).second;
    }

    // Lists `folder`, whose identity is `id` (all 0 when unknown), and searches it.
    void walk(const std::string& folder, const FileId& id) {
        std::vector<DirEntry> entries;
        if (const Error error = m_fileSystem.listDirectory(folder, entries); error.failed()) {
            if (m_scope.unreadable) m_scope.unreadable(folder, error);
            return;
        }
        search(folder, id, entries);
    }

    // Adds the files of `folder` that `entries` lists and searches its subfolders.
    void search(const std::string& folder, const FileId& id, const std::vector<DirEntry>& entries) {
        for (const auto& entry : entries) {
            if (passesAttributes(entry, m_attributes) && m_masks.matchesAny(entry.name) &&
                !isOwnTemporaryName(entry.name)) {
                // A file reached through a link is the link's to choose; a file of
                // its own is known by its number, so that a swap shows.
                const bool known = !entry.isLink && entry.serial != 0 && id.inode != 0;
                m_list.add(folder, entry.name, known ? FileId{id.device, entry.serial} : FileId{});
            }
        }
        if (!m_subDir) return;
        // In the order of their names, whatever order the file system lists them in.
        std::vector<const DirEntry*> subfolders;
        for (const auto& entry : entries) {
            if (m_scope.ended) return;
            if (!passesAttributes(entry, m_attributes | kAttrDirectory)) continue;
            if (entry.isDirectory && entry.name.front() != '.') subfolders.push_back(&entry);
            if (m_scope.entryReached && !m_scope.entryReached(folder + entry.name + m_separator)) {
                m_scope.ended = true;
            }
        }
        std::sort(subfolders.begin(), subfolders.end(),
                  [](const DirEntry* a, const DirEntry* b) { return a->name < b->name; });
        for (const DirEntry* entry : subfolders) {
            const std::string path = folder + entry->name + m_separator;
            if (entry->isLink) {
                m_links.push_back(path);
            } else if (!m_scope.ended) {
                enter(path);
            }
        }
    }

    FileSystem& m_fileSystem;
    MaskSet m_masks;
    FileList& m_list;
    bool m_subDir;
    int m_attributes;
    SearchScope& m_scope;
    char m_separator;
    bool m_startOnPseudo = false;
    std::deque<std::string> m_links;
};

}  // namespace

// With 0x06 (hidden and system) a hidden file passes and a folder does not. An entry that is both
// hidden and a folder needs both bits.
bool passesAttributes(const DirEntry& entry, int attributes) {
    if (entry.hidden && (attributes & kAttrHidden) == 0) return false;
    if (entry.system && (attributes & kAttrSystem) == 0) return false;
    if (entry.isDirectory && (attributes & kAttrDirectory) == 0) return false;
    return true;
}

void suchen(FileSystem& fileSystem, const std::string& Verzeichnis, FileList& Dummy_List,
            bool SubDir, int File_Attributes) {
    // A new scope for each call: no callbacks, nothing excluded, and no folder remembered from an
    // earlier search.
    SearchScope scope;
    suchen(fileSystem, Verzeichnis, Dummy_List, SubDir, File_Attributes, scope);
}

void suchen(FileSystem& fileSystem, const std::string& Verzeichnis, FileList& Dummy_List,
            bool SubDir, int File_Attributes, SearchScope& scope) {
    const PathStyle style = fileSystem.pathStyle();
    searchFolder(fileSystem, std::string(directoryPart(Verzeichnis, style)),
                 {std::string(namePart(Verzeichnis, style))}, Dummy_List, SubDir, File_Attributes,
                 scope);
}

void searchFolder(FileSystem& fileSystem, const std::string& folder,
                  const std::vector<std::string>& masks, FileList& Dummy_List, bool SubDir,
                  int File_Attributes, SearchScope& scope) {
    Walk(fileSystem, masks, Dummy_List, SubDir, File_Attributes, scope).run(folder);
}

}  // namespace halvaro::fs
