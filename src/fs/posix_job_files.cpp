#include "fs/posix_job_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/posix_directories.h"
#include "fs/posix_fd.h"
#include "fs/posix_own_temporaries.h"

namespace halvaro::fs {

namespace {

Error lastError() { return Error::fromNative(errno); }

int writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The file a save writes: the end of the links `path` names (which need not
// exist yet), or `path` itself.
std::string fileBehind(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0) return path;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : path.substr(0, path.rfind('/') + 1) + target;
    }
    return path;
}

// The home folder, without a trailing separator ("" for the root folder).
std::string homeOfUser() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* account = ::getpwuid(::getuid());
        home = account != nullptr ? account->pw_dir : nullptr;
    }
    std::string folder = home != nullptr ? home : "";
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

// The user's base folder named by `variable` (when absolute), else `fallback`
// below the home folder; ending in a separator.
std::string userFolder(const char* variable, const char* fallback) {
    const char* set = std::getenv(variable);
    if (set != nullptr && set[0] == '/') return std::string(set) + "/";
    return homeOfUser() + fallback + "/";
}

// A job file the program can save: a file there, whose own protection and
// folder let this user replace it.
bool isSavableFile(const std::string& path, const std::string& folder) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0 &&
           ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

Error replacePosixFileAtomically(const std::string& path, const std::string& content) {
    const std::string target = fileBehind(path);
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    // The file's own protection counts, also for root, who could write it anyway.
    if (replacing && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)) {
        return Error::fromNative(EACCES);
    }
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (!dir) return lastError();
    // A save killed half-way, earlier, left its temporary file here.
    removeStaleTemporaries(dir.get());
    std::string temporary;
    UniqueFd fd;
    do {
        temporary = temporaryNameIn({});
        fd.reset(
            ::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    } while (!fd && errno == EEXIST);
    if (!fd) return lastError();
    int error = writeAll(fd.get(), content);
    // The new file keeps the owner, group and permission bits of the one it replaces.
    if (error == 0 && replacing) {
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) error = errno;
        if (error == 0 && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd.get(), old.st_uid, old.st_gid) != 0 && errno != EPERM) {
            error = errno;
        }
    }
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    if (error == 0 && ::close(fd.release()) != 0) error = errno;
    if (error == 0 && ::renameat(dir.get(), temporary.c_str(), dir.get(),
                                 target.substr(folder.size()).c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return Error::fromNative(error);
    }
    // The new name on the disk as well: a power cut now keeps the new file or the old one.
    ::fsync(dir.get());
    return {};
}

std::string posixJobFolder(const std::string& programFolder, const std::string& fileName) {
    // Only a copy someone placed there makes the program portable: an
    // installed program's folder is no place for a user's job or backup.
    if (isSavableFile(programFolder + fileName, programFolder)) return programFolder;
    return posixConfigFolder();
}

std::string posixHomeFolder() { return homeOfUser() + "/"; }

std::string posixConfigFolder() { return userFolder("XDG_CONFIG_HOME", "/.config") + "halvaro/"; }

std::string posixStateFolder() {
    std::string folder = userFolder("XDG_STATE_HOME", "/.local/state") + "halvaro/";
    if (createPosixDirectories(folder).failed()) return {};
    ::chmod(folder.c_str(), 0700);
    return folder;
}

}  // namespace halvaro::fs
