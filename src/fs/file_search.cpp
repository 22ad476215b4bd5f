#include "fs/file_search.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <utility>

#include "fs/mask_match.h"

namespace halvaro::fs {

namespace {

std::function<int(int)> clockSeededGenerator() {
    auto engine = std::make_shared<std::minstd_rand>(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    return
        [engine](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(*engine); };
}

// One walk from a start folder. Holds the identities of the folders it is
// inside, so a link back up the tree is not followed a second time.
class Walk {
public:
    Walk(FileSystem& fileSystem, const std::vector<std::string>& masks, FileList& list, bool subDir,
         int attributes, const SearchDisplay& display, PathStyle style)
        : m_fileSystem(fileSystem),
          m_masks(masks),
          m_list(list),
          m_subDir(subDir),
          m_attributes(attributes),
          m_show(display.show),
          m_throttle(display.randomBelow),
          m_separator(separator(style)) {}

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
            if (m_show && m_throttle.pass()) m_show(path);
        }
    }

    FileSystem& m_fileSystem;
    MaskSet m_masks;
    FileList& m_list;
    bool m_subDir;
    int m_attributes;
    const std::function<void(const std::string&)>& m_show;
    DisplayThrottle m_throttle;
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

DisplayThrottle::DisplayThrottle(std::function<int(int bound)> randomBelow)
    : m_randomBelow(randomBelow ? std::move(randomBelow) : clockSeededGenerator()) {}

bool DisplayThrottle::pass() {
    const int a = m_randomBelow(225);
    const int b = m_randomBelow(17);
    return (a + 18) % (b + 1) == 0;
}

void suchen(FileSystem& fileSystem, const std::string& Verzeichnis, FileList& Dummy_List,
            bool SubDir, int File_Attributes, const SearchDisplay& display, PathStyle style) {
    searchFolder(fileSystem, std::string(directoryPart(Verzeichnis, style)),
                 {std::string(namePart(Verzeichnis, style))}, Dummy_List, SubDir, File_Attributes,
                 display, style);
}

void searchFolder(FileSystem& fileSystem, const std::string& folder,
                  const std::vector<std::string>& masks, FileList& Dummy_List, bool SubDir,
                  int File_Attributes, const SearchDisplay& display, PathStyle style) {
    Walk(fileSystem, masks, Dummy_List, SubDir, File_Attributes, display, style).run(folder);
}

}  // namespace halvaro::fs
