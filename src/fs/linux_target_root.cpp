#include "fs/linux_target_root.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#include "fs/linux_copy_files.h"
#include "fs/path_style.h"
#include "fs/posix_directories.h"
#include "fs/posix_dos_date.h"

namespace halvaro::fs {

namespace {

// How many folders stay open: the files of a run come folder by folder, with
// the files of a subfolder between those of its parent now and then.
constexpr std::size_t kOpenFolders = 8;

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
            if (!removed(*folder)) return {TargetEntry::Type::Missing, 0, true};
            m_recent.clear();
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
            if (!error.is(ErrorKind::NotFound)) break;
            m_recent.clear();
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

private:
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
        m_recent.clear();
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
