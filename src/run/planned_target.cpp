/*
 * Answers what stands at a target path from two layers: first the files and folders the run has
 * noted, then the existing folder. planCopy goes through a copy's checks and notes its result,
 * makeFolders notes folders alone, and plannedOr shows these notes to every later entry(). The
 * order of calls therefore matters: a name planned for one file is taken for the next. Notes and
 * look-ups must both go through key(), or they miss each other.
 */
#include "run/planned_target.h"

#include <utility>

#include "fs/case_fold.h"

namespace halvaro::run {

PlannedTarget::PlannedTarget(std::string path, std::unique_ptr<fs::TargetRoot> existing,
                             fs::PathStyle style, bool foldsCase, fs::Error writeProblem)
    : m_path(std::move(path)),
      m_existing(std::move(existing)),
      m_style(style),
      m_foldsCase(foldsCase),
      m_writeProblem(writeProblem) {}

// Strips every trailing separator, so "Fotos" and "Fotos/" share one key; with m_foldsCase "FOTOS"
// shares it too.
std::string PlannedTarget::key(std::string_view relative) const {
    while (!relative.empty() && relative.back() == fs::separator(m_style)) {
        relative.remove_suffix(1);
    }
    return m_foldsCase ? fs::foldCase(relative) : std::string(relative);
}

// The look at the existing folder is passed in and called only where the plan has no answer, so a
// noted copy hides the file it would replace.
template <typename LookAtExisting>
fs::TargetEntry PlannedTarget::plannedOr(const std::string& relativePath,
                                         LookAtExisting lookAtExisting) {
    // Most runs plan nothing a later file meets: no key is made then.
    if (!m_files.empty()) {
        if (const auto file = m_files.find(key(relativePath)); file != m_files.end()) {
            return {fs::TargetEntry::Type::File, file->second};
        }
    }
    if (!m_folders.empty()) {
        if (m_folders.contains(key(relativePath))) return {fs::TargetEntry::Type::Folder, 0};
        // Only the direct parent is looked up: with "a/b" noted, "a/b/c.txt" is missing without a
        // look at the existing folder, while "a/b/c/d.txt" is still asked there.
        const std::string_view folder = fs::directoryPart(relativePath, m_style);
        // Nothing stands yet in a folder the run makes.
        if (!folder.empty() && m_folders.contains(key(folder))) {
            return {fs::TargetEntry::Type::Missing, 0, true};
        }
    }
    return lookAtExisting();
}

fs::TargetEntry PlannedTarget::entry(const std::string& relativePath) {
    return plannedOr(relativePath, [this, &relativePath] {
        return m_existing ? m_existing->entry(relativePath) : fs::TargetEntry{};
    });
}

fs::TargetEntry PlannedTarget::entryWithoutDate(const std::string& relativePath) {
    return plannedOr(relativePath, [this, &relativePath] {
        return m_existing ? m_existing->entryWithoutDate(relativePath) : fs::TargetEntry{};
    });
}

// Checks each prefix that ends at a separator, from the top down: "a/b/" checks "a" and "a/b", but
// "a/b" checks only "a". An empty path has no prefix and succeeds.
fs::Error PlannedTarget::folderProblem(const std::string& relativeDir) {
    const char separator = fs::separator(m_style);
    for (std::size_t end = relativeDir.find(separator); end != std::string::npos;
         end = relativeDir.find(separator, end + 1)) {
        if (end == 0) continue;
        switch (entry(relativeDir.substr(0, end)).type) {
            case fs::TargetEntry::Type::Folder:
                continue;
            case fs::TargetEntry::Type::Missing:
                // The first missing folder settles it, since nothing can stand below it; a folder
                // already noted counts as present and the walk goes on.
                return m_writeProblem;
            case fs::TargetEntry::Type::Link:
                return fs::kLinkInTarget;
            case fs::TargetEntry::Type::File:
            case fs::TargetEntry::Type::Other:
                return fs::Error::of(fs::ErrorKind::NotAFolder);
        }
    }
    return {};
}

// Call it only after folderProblem succeeded: below a file "a", the folder "a/b" would be missing
// and so be noted.
void PlannedTarget::noteFolders(const std::string& relativeDir) {
    const char separator = fs::separator(m_style);
    for (std::size_t end = relativeDir.find(separator); end != std::string::npos;
         end = relativeDir.find(separator, end + 1)) {
        const std::string folder = relativeDir.substr(0, end);
        // Parents come first: once "a" is noted, "a/b" is found missing through it and is noted in
        // its turn.
        if (end > 0 && !taken(folder)) m_folders.insert(key(folder));
    }
}

fs::Error PlannedTarget::makeFolders(const std::string& relativeDir) {
    // The added separator makes folderProblem and noteFolders take in the last folder of the path
    // as well.
    const std::string folder = fs::withTrailingSeparator(relativeDir, m_style);
    const fs::Error problem = folderProblem(folder);
    if (problem.ok()) noteFolders(folder);
    return problem;
}

fs::Error PlannedTarget::createNewFile(const std::string&, std::unique_ptr<fs::NewFile>& out) {
    out.reset();
    return fs::Error::of(fs::ErrorKind::NotSupported);
}

fs::Error PlannedTarget::openFile(const std::string& relativePath, bool fromDrive,
                                  std::unique_ptr<fs::SourceFile>& out, bool& pastCache) {
    // The plan is not asked here: a noted copy has a date but no content to read.
    if (m_existing) return m_existing->openFile(relativePath, fromDrive, out, pastCache);
    out.reset();
    return fs::Error::of(fs::ErrorKind::NotFound);
}

fs::Error PlannedTarget::planCopy(fs::FileSystem& fileSystem, const fs::CopyRequest& request,
                                  std::string& published) {
    const std::string folder(fs::directoryPart(request.to, m_style));
    if (fs::namePart(request.to, m_style).empty()) {
        return fs::Error::of(fs::ErrorKind::NameNotAllowed);
    }
    std::unique_ptr<fs::SourceFile> source;
    fs::FileStamp stamp;
    fs::Error error = fileSystem.openSource(request.from, request.identity, source, stamp);
    // Only the outcome of the opening and the stamp are needed, so the source is closed at once.
    // Each check below runs only while no earlier one failed, so the first error is the one
    // reported.
    source.reset();
    if (error.ok() && stamp.size > request.maxFileSize) error = fs::kTooLargeForTarget;
    if (error.ok()) error = folderProblem(folder);
    // Needed besides folderProblem, which returns the write problem only at a missing folder;
    // where all folders stand, the file itself would still meet it.
    if (error.ok()) error = m_writeProblem;
    if (error.failed()) {
        return request.rule == fs::CollisionRule::Refuse && taken(request.to)
                   ? fs::Error::of(fs::ErrorKind::Exists)
                   : error;
    }
    published = request.to;
    if (request.rule == fs::CollisionRule::Refuse && taken(published)) {
        return fs::Error::of(fs::ErrorKind::Exists);
    }
    if (request.rule == fs::CollisionRule::RenameBeside) {
        const std::string name(fs::namePart(request.to, m_style));
        // A free name is kept as it is. Otherwise numbers are tried from 1 until one is free,
        // copies planned earlier counting as taken; when kMaxCopyNumber is taken too, the result
        // is Exists.
        for (int number = 1; taken(published); ++number) {
            if (number > fs::kMaxCopyNumber) return fs::Error::of(fs::ErrorKind::Exists);
            published = folder + fs::copyNameBeside(name, number);
        }
    }
    // Notes are made only after every check has passed, so a failed plan leaves none behind. A
    // second copy to the same key replaces the date of the first.
    noteFolders(folder);
    m_files[key(published)] = fileSystem.getFileModifyDate(request.from);
    return {};
}

}  // namespace halvaro::run
