#include "fs/linux_target_root.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "fs/linux_copy_files.h"
#include "fs/path_style.h"
#include "fs/posix_directories.h"
#include "fs/posix_dos_date.h"
#include "fs/posix_own_temporaries.h"

namespace halvaro::fs {

namespace {

// How many folders stay open: the files of a run come folder by folder, with
// the files of a subfolder between those of its parent now and then.
constexpr std::size_t kOpenFolders = 8;
// How many folder listings are kept, for the same reason.
constexpr std::size_t kListedFolders = 16;
// How long a folder seen unchanged answers from its listing before it is looked at again.
constexpr auto kListingTrusted = std::chrono::milliseconds(2);
// One getdents64 call reads this much: a folder of a few thousand names at once.
constexpr std::size_t kListingBuffer = std::size_t{64} << 10;

// The names of one target folder with their types as its directory entries
// give them (DT_REG, DT_DIR, ...; DT_UNKNOWN where the file system does not say).
class FolderListing {
public:
    FolderListing() = default;
    // The names' views point into the object itself.
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // Lists the open folder `folder` through a descriptor of its own, so the
    // shared one's position is never moved. False when it cannot be read whole.
    bool read(int folder) {
        const UniqueFd fd(::openat(folder, ".", O_DIRECTORY | O_RDONLY | O_CLOEXEC));
        // The stamp is taken before the names: a change while they are read
        // shows as one after. File times move in ticks of the system's coarse
        // clock; a folder changed in the tick now running could change again
        // unseen within it, so its listing is not taken.
        timespec now{};
        if (!fd || ::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 ||
            !stampOf(fd.get(), m_stamp) || !before(m_stamp.st_ctim, now) ||
            !before(m_stamp.st_mtim, now)) {
            return false;
        }
        const std::unique_ptr<char[]> buffer =
            std::make_unique_for_overwrite<char[]>(kListingBuffer);
        std::vector<std::pair<std::size_t, unsigned char>> starts;
        for (;;) {
            const long got = ::syscall(SYS_getdents64, fd.get(), buffer.get(), kListingBuffer);
            if (got < 0) return false;
            if (got == 0) break;
            for (long at = 0; at < got;) {
                dirent64 entry{};
                // The records are not aligned for dirent64; copy the fixed head out.
                std::memcpy(&entry, buffer.get() + at, offsetof(dirent64, d_name));
                const char* name = buffer.get() + at + offsetof(dirent64, d_name);
                starts.emplace_back(m_names.size(), entry.d_type);
                m_names.append(name, ::strnlen(name, entry.d_reclen - offsetof(dirent64, d_name)));
                m_names.push_back('\0');
                at += entry.d_reclen;
            }
        }
        // The views are taken once the names no longer move.
        m_types.reserve(starts.size());
        for (const auto& [start, type] : starts) m_types.emplace(m_names.data() + start, type);
        return true;
    }

    // Whether the open folder `folder` is still as it was listed: no name
    // made, removed or renamed in it since, and not removed itself.
    bool unchanged(int folder) const {
        struct stat now {};
        return stampOf(folder, now) && now.st_nlink > 0 &&
               now.st_mtim.tv_sec == m_stamp.st_mtim.tv_sec &&
               now.st_mtim.tv_nsec == m_stamp.st_mtim.tv_nsec &&
               now.st_ctim.tv_sec == m_stamp.st_ctim.tv_sec &&
               now.st_ctim.tv_nsec == m_stamp.st_ctim.tv_nsec && now.st_ino == m_stamp.st_ino;
    }

    // The type of `name` as listed; none when it is not listed.
    std::optional<unsigned char> type(std::string_view name) const {
        const auto it = m_types.find(name);
        if (it == m_types.end()) return std::nullopt;
        return it->second;
    }

private:
    static bool stampOf(int folder, struct stat& out) { return ::fstat(folder, &out) == 0; }
    static bool before(const timespec& a, const timespec& b) {
        return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
    }

    struct stat m_stamp {};
    std::string m_names;
    std::unordered_map<std::string_view, unsigned char> m_types;
};

Error lastError() { return Error::fromNative(errno); }

// Opens folder `relative` below the open folder `base` without following any
// link and without leaving it. -1 with errno when it cannot.
int openBeneath(int base, const std::string& relative) {
    open_how how{};
    how.flags = O_DIRECTORY | O_RDONLY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how);
    return static_cast<int>(fd);
}

// The error of a folder that cannot be opened below the target: a link in
// the way, or what the system says.
Error folderError(int error, int parent, const std::string& name) {
    if (error == ELOOP || error == EXDEV) return kLinkInTarget;
    if (error == ENOTDIR && parent >= 0) {
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            return kLinkInTarget;
        }
    }
    return Error::fromNative(error);
}

class LinuxTargetRoot final : public TargetRoot {
public:
    LinuxTargetRoot(UniqueFd root, std::string path, TemporariesRecord* temporaries,
                    bool useUnnamedFiles)
        : m_root(std::make_shared<const UniqueFd>(std::move(root))),
          m_path(std::move(path)),
          m_temporaries(temporaries),
          m_useUnnamedFiles(useUnnamedFiles) {}

    const std::string& path() const override { return m_path; }

    Error makeFolders(const std::string& relativeDir) override {
        SharedFolder folder;
        return open(relativeDir, true, true, folder);
    }

    TargetEntry entryWithoutDate(const std::string& relativePath) override {
        const std::size_t slash = relativePath.rfind('/');
        const std::string_view path = relativePath;
        const std::string_view dir = slash == std::string::npos ? "" : path.substr(0, slash);
        const std::string_view name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        // Only what the listing shows is taken from it: a name missing there
        // (made since, or told apart by case on a drive that folds it) and an
        // untold type are looked up one by one, as entry() does.
        if (const FolderListing* listing = listed(dir)) {
            switch (listing->type(name).value_or(DT_UNKNOWN)) {
                case DT_REG:
                    return {TargetEntry::Type::File, 0};
                case DT_DIR:
                    return {TargetEntry::Type::Folder, 0};
                case DT_LNK:
                    return {TargetEntry::Type::Link, 0};
                case DT_FIFO:
                case DT_SOCK:
                case DT_CHR:
                case DT_BLK:
                    return {TargetEntry::Type::Other, 0};
                default:
                    break;
            }
        }
        return entry(relativePath);
    }

    TargetEntry entry(const std::string& relativePath) override {
        const std::size_t slash = relativePath.rfind('/');
        const std::string dir =
            slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
        const std::string name = relativePath.substr(slash == std::string::npos ? 0 : slash + 1);
        struct stat st {};
        // A folder removed since it was opened is looked up once more.
        for (int attempt = 0;; ++attempt) {
            SharedFolder folder;
            if (const Error error = open(dir, false, false, folder); error.failed()) {
                return {
                    error == kLinkInTarget ? TargetEntry::Type::Link : TargetEntry::Type::Missing,
                    0};
            }
            if (::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) break;
            if (errno != ENOENT || attempt > 0) return {};
            if (seenInPlace(folder)) return {TargetEntry::Type::Missing, 0, true};
            forgetOpened();
        }
        if (S_ISREG(st.st_mode)) {
            return {TargetEntry::Type::File, dosDateOf(st.st_mtim.tv_sec), false,
                    static_cast<std::uint64_t>(st.st_size)};
        }
        if (S_ISDIR(st.st_mode)) return {TargetEntry::Type::Folder, 0};
        if (S_ISLNK(st.st_mode)) return {TargetEntry::Type::Link, 0};
        return {TargetEntry::Type::Other, 0};
    }

    Error createNewFile(const std::string& relativeDir, std::unique_ptr<NewFile>& out) override {
        const std::string dir(withoutTrailingSeparators(relativeDir, PathStyle::Posix));
        const std::string folderPath = dir.empty() ? m_path : m_path + dir + "/";
        Error error;
        // A folder removed since it was opened is opened, and made, once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            out.reset();
            SharedFolder folder;
            error = open(relativeDir, true, false, folder);
            if (error.ok())
                error = createLinuxNewFile(folder, folderPath, m_abilities, m_temporaries, out,
                                           m_useUnnamedFiles);
            // In a removed folder an unnamed file is refused with EPERM, not ENOENT.
            if (!error.is(ErrorKind::NotFound) && !(error.failed() && folder && removed(*folder)))
                break;
            forgetOpened();
        }
        return error;
    }

    Error openFile(const std::string& relativePath, bool fromDrive,
                   std::unique_ptr<SourceFile>& out, bool& pastCache) override {
        out.reset();
        pastCache = false;
        const std::size_t slash = relativePath.rfind('/');
        const std::string dir =
            slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
        SharedFolder folder;
        if (const Error error = open(dir, false, false, folder); error.failed()) return error;
        return openFileBelow(folder->get(),
                             relativePath.substr(slash == std::string::npos ? 0 : slash + 1),
                             fromDrive, out, pastCache);
    }

    NewFileMaker newFileMaker(const std::string& relativeDir) override {
        if (!m_useUnnamedFiles) return {};
        const std::string dir(withoutTrailingSeparators(relativeDir, PathStyle::Posix));
        const std::string folderPath = dir.empty() ? m_path : m_path + dir + "/";
        SharedFolder folder;
        if (open(relativeDir, true, false, folder).failed()) return {};
        // What createNewFile does first in a folder stays on this thread.
        if (m_abilities.firstVisit(folderPath)) removeStaleTemporaries(folder->get());
        WriteAbilities* abilities = m_abilities.find(folderPath);
        if (abilities != nullptr && abilities->unnamedFiles == Ability::No) return {};
        return [folder = std::move(folder), abilities](std::unique_ptr<NewFile>& out) {
            return createUnnamedLinuxNewFile(folder, abilities, out);
        };
    }

private:
    // Folders opened or listed before are opened and listed again when next needed.
    void forgetOpened() {
        m_inPlace.reset();
        m_recent.clear();
        m_listings.clear();
    }

    // The listing of folder `dir` below the root, read when first asked for;
    // null when it cannot be read or the folder changed since. Each folder is
    // listed at most once a run, so a large folder whose names come back now
    // and then, or that the run writes into, costs one reading.
    const FolderListing* listed(std::string_view dir) {
        for (auto it = m_listings.begin(); it != m_listings.end(); ++it) {
            if (it->dir != dir) continue;
            // One look at the folder a few milliseconds serves all its names
            // asked for meanwhile, as one look at a name serves its decision.
            const auto now = std::chrono::steady_clock::now();
            if (now - it->seenUnchanged > kListingTrusted) {
                if (!it->listing->unchanged(it->folder->get())) {
                    m_listings.erase(it);
                    return nullptr;
                }
                it->seenUnchanged = now;
            }
            if (it != m_listings.begin()) m_listings.splice(m_listings.begin(), m_listings, it);
            return m_listings.front().listing.get();
        }
        if (!m_listed.emplace(dir).second) return nullptr;
        SharedFolder folder;
        if (open(std::string(dir), false, false, folder).failed()) return nullptr;
        auto listing = std::make_unique<FolderListing>();
        const auto now = std::chrono::steady_clock::now();
        if (!listing->read(folder->get())) return nullptr;
        m_listings.push_front({std::string(dir), std::move(folder), std::move(listing), now});
        if (m_listings.size() > kListedFolders) m_listings.pop_back();
        return m_listings.front().listing.get();
    }

    // Opens folder `relativeDir` below the root, made first where it is missing
    // when `create`; a folder opened lately is taken again, with `checkRemoved`
    // only when it was not removed meanwhile. (Without, a removed folder shows
    // when a name in it is not found, and the callers look it up once more.)
    Error open(const std::string& relativeDir, bool create, bool checkRemoved, SharedFolder& out) {
        const std::string dir(withoutTrailingSeparators(relativeDir, PathStyle::Posix));
        for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
            if (it->first != dir) continue;
            if (!checkRemoved || !removed(*it->second)) {
                out = it->second;
                return {};
            }
            m_recent.erase(it);
            break;
        }
        if (create) {
            if (const Error error = remakeRemovedRoot(); error.failed()) return error;
        }
        if (dir.empty()) {
            out = m_root;
            return {};
        }
        UniqueFd fd(openBeneath(m_root->get(), dir));
        if (!fd) {
            const int error = errno;
            if (error != ENOENT && error != ENOSYS) return folderError(error, -1, {});
            if (error == ENOENT && !create) return Error::fromNative(error);
            if (const Error walked = walkDown(dir, create, fd); walked.failed()) return walked;
        }
        out = std::make_shared<const UniqueFd>(std::move(fd));
        m_recent.emplace_front(dir, out);
        if (m_recent.size() > kOpenFolders) m_recent.pop_back();
        return {};
    }

    // Whether `folder` was not removed since it was opened. One look serves
    // the names missing in it for a few milliseconds, as a listing does: in a
    // full copy every name is missing, and a folder removed meanwhile still
    // shows when its new file cannot be made, which opens it once more.
    bool seenInPlace(const SharedFolder& folder) {
        const auto now = std::chrono::steady_clock::now();
        if (folder == m_inPlace && now - m_inPlaceSince <= kListingTrusted) return true;
        m_inPlace.reset();
        if (removed(*folder)) return false;
        m_inPlace = folder;
        m_inPlaceSince = now;
        return true;
    }

    // Whether `folder` was removed since it was opened: a deleted folder has no links.
    static bool removed(const UniqueFd& folder) {
        struct stat st {};
        return ::fstat(folder.get(), &st) == 0 && st.st_nlink == 0;
    }

    // The root folder itself removed during the run (its drive's folder
    // deleted) is made again where it was, as at the start of the run.
    // Success when the root is there, as it was or made again.
    Error remakeRemovedRoot() {
        struct stat st {};
        if (::fstat(m_root->get(), &st) != 0 || st.st_nlink > 0) return {};
        if (const Error error = createPosixDirectories(m_path); error.failed()) return error;
        UniqueFd fd(::open(m_path.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
        if (!fd) return lastError();
        m_root = std::make_shared<const UniqueFd>(std::move(fd));
        forgetOpened();
        return {};
    }

    // Opens `dir` one folder at a time from the root, none of them through a
    // link, making the missing ones when `create`.
    Error walkDown(const std::string& dir, bool create, UniqueFd& out) {
        UniqueFd current;
        std::size_t begin = 0;
        while (begin < dir.size()) {
            std::size_t end = dir.find('/', begin);
            if (end == std::string::npos) end = dir.size();
            const std::string name = dir.substr(begin, end - begin);
            begin = end + 1;
            if (name.empty()) continue;
            const int parent = current ? current.get() : m_root->get();
            if (create && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
                return lastError();
            }
            UniqueFd next(
                ::openat(parent, name.c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC));
            if (!next) return folderError(errno, parent, name);
            current = std::move(next);
        }
        out = std::move(current);
        return {};
    }

    SharedFolder m_root;
    std::string m_path;
    TemporariesRecord* m_temporaries;
    bool m_useUnnamedFiles;
    std::deque<std::pair<std::string, SharedFolder>> m_recent;
    struct Listed {
        std::string dir;
        SharedFolder folder;
        std::unique_ptr<FolderListing> listing;
        std::chrono::steady_clock::time_point seenUnchanged;
    };
    std::list<Listed> m_listings;
    std::unordered_set<std::string> m_listed;
    // The folder last seen not removed, and when (see seenInPlace).
    SharedFolder m_inPlace;
    std::chrono::steady_clock::time_point m_inPlaceSince;
    // What the file systems below the root refused this run.
    WriteAbilityRegistry m_abilities;
};

}  // namespace

Error openLinuxTargetRoot(const std::string& folder, std::unique_ptr<TargetRoot>& out,
                          TemporariesRecord* temporaries, bool useUnnamedFiles) {
    out.reset();
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (!fd) return lastError();
    const std::string path = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    out = std::make_unique<LinuxTargetRoot>(std::move(fd), path, temporaries, useUnnamedFiles);
    return {};
}

}  // namespace halvaro::fs
