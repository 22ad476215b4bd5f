/*
 * Answers the program's file system calls with POSIX and Linux system calls, for paths separated
 * by '/'. Most methods are a few such calls, whose errno becomes the returned Error; the yes-or-no
 * questions turn a failure into false. Relative paths depend on the process's current folder,
 * which setCurrentDirectory changes and absolutePath reads. The object itself keeps only a map of
 * devices already classified, filled without a lock, so calls to onPseudoFileSystem must not
 * overlap.
 */
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fs/drive.h"
#include "fs/file_system.h"
#include "fs/path_style.h"
#include "fs/posix_copy_files.h"
#include "fs/posix_drive_mounts.h"
#include "fs/posix_fd.h"
#include "fs/posix_target_traits.h"

namespace halvaro::fs {

namespace {

// Days from 30 December 1899 (TDateTime's zero) to 1 January 1970.
constexpr double kUnixEpochAsDateTime = 25569.0;
constexpr int kFirstDosYear = 1980;
// A DOS date keeps its year in seven bits counted from 1980, and 1980 + 127 = 2107.
constexpr int kLastDosYear = 2107;

// Returns 0 or an errno value. write may take only part: of 10000 bytes with 4096 taken, the next
// call starts at offset 4096 with 5904 left.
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

// Days since 30 December 1899 of a calendar date (proleptic Gregorian).
double daysSinceDateTimeZero(int year, int month, int day) {
    // Days from civil, counted from 1 March of year 0.
    const int y = year - (month <= 2 ? 1 : 0);
    // The calendar repeats every 400 years, or 146097 days. Subtracting 399 first rounds down for
    // negative years: -1 gives era -1, not 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Counting from March puts the leap day at the end of the year, so no month's offset depends
    // on it. Five months from March have 153 days; 1 January has month index 10 and gives (1530 +
    // 2) / 5 = 306.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the same count for 1 January 1970: y = 1969 gives era 4 and doe 135080, and 4 *
    // 146097 + 135080 = 719468.
    const long daysSince1970 = static_cast<long>(era) * 146097 + doe - 719468;
    return static_cast<double>(daysSince1970) + kUnixEpochAsDateTime;
}

Error lastError() { return Error::fromNative(errno); }

// File systems that show the system's state rather than stored files.
bool isPseudoFileSystemType(const std::string& type) {
    static const std::set<std::string, std::less<>> kPseudo = {
        "proc",    "sysfs",      "devtmpfs",    "devpts", "cgroup",   "cgroup2",    "debugfs",
        "tracefs", "securityfs", "pstore",      "bpf",    "configfs", "efivarfs",   "fusectl",
        "mqueue",  "hugetlbfs",  "binfmt_misc", "autofs", "nsfs",     "rpc_pipefs", "selinuxfs"};
    return kPseudo.contains(type);
}

class PosixFileSystem final : public FileSystem {
public:
    PathStyle pathStyle() const override { return PathStyle::Posix; }

    // `out` ends up with the whole folder or nothing, in the unsorted order of readdir.
    Error listDirectory(const std::string& dir, std::vector<DirEntry>& out) override {
        out.clear();
        DIR* stream = ::opendir(dir.c_str());
        if (stream == nullptr) return lastError();
        const int dirFd = ::dirfd(stream);
        int error = 0;
        for (;;) {
            // readdir returns null both at the end and on failure; only an errno cleared before
            // the call tells them apart.
            errno = 0;
            const dirent* entry = ::readdir(stream);
            if (entry == nullptr) {
                error = errno;
                break;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            DirEntry item;
            item.name = std::string(name);
            item.hidden = name.front() == '.';
            unsigned char type = entry->d_type;
            // Some file systems do not give the type while listing. If the lookup fails too, the
            // entry is listed as neither link nor folder.
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
                }
            }
            item.isLink = type == DT_LNK;
            item.isDirectory = type == DT_DIR;
            // Here the link is followed: one that leads to a folder is marked as both, a dangling
            // one as link only.
            if (item.isLink) {
                struct stat st {};
                item.isDirectory =
                    ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            out.push_back(std::move(item));
        }
        ::closedir(stream);
        if (error != 0) out.clear();
        return Error::fromNative(error);
    }

    bool isDirectory(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    bool fileExists(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

    // Device and inode together identify a folder, whatever path or link leads to it.
    bool folderId(const std::string& path, FolderId& out) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return false;
        out.device = st.st_dev;
        out.inode = st.st_ino;
        return true;
    }

    bool onPseudoFileSystem(const FolderId& folder) override {
        auto known = m_pseudoDevices.find(folder.device);
        if (known == m_pseudoDevices.end()) {
            // A device not seen before: the mount table as it stands now says what it is.
            for (const MountEntry& mount : currentMounts()) {
                m_pseudoDevices.try_emplace(makedev(mount.major, mount.minor),
                                            isPseudoFileSystemType(mount.fileSystem));
            }
            // A device the table does not list counts as ordinary storage, and is noted so that
            // the table is not read again for it. If the loop added it, this returns the loop's
            // entry.
            known = m_pseudoDevices.try_emplace(folder.device, false).first;
        }
        return known->second;
    }

    TargetTraits targetTraits(const std::string& folder) override { return targetTraitsOf(folder); }

    std::optional<std::uint64_t> fileSize(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

    // Works from the end: for /a/b/c with only /a present, mkdir of c fails with ENOENT, the call
    // for /a/b makes b, and the second mkdir makes c. An existing folder is a success.
    Error createDirectories(const std::string& pathAsGiven) override {
        std::string path = pathAsGiven;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path.empty()) return Error::fromNative(ENOENT);
        if (isDirectory(path)) return {};
        if (::mkdir(path.c_str(), 0777) == 0) return {};
        int error = errno;
        if (error == ENOENT) {
            std::string parent(directoryPart(path, PathStyle::Posix));
            while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
            // Ends the recursion where nothing is left above `path`, as with a plain relative
            // name.
            if (parent.empty() || parent == path) return Error::fromNative(error);
            if (const Error parentError = createDirectories(parent); parentError.failed()) {
                return parentError;
            }
            if (::mkdir(path.c_str(), 0777) == 0) return {};
            error = errno;
        }
        // Another process may have made it meanwhile; a file of that name is not a folder.
        return isDirectory(path) ? Error() : Error::fromNative(error);
    }

    InUseResult isFileInUse(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return {true, lastError()};
        // A FIFO, socket or device is never opened; the copy reports it.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return {};
        // Read-only by its mode, also for root, whom the open below would let write.
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
            return {true, Error::fromNative(EACCES)};
        }
        // O_NONBLOCK keeps the open from waiting until another process gives up a lease. A folder
        // cannot be opened for writing, so it comes back as in use with EISDIR.
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!fd) return {true, lastError()};
        // A write lease is granted only when no other process has the file open.
        if (::fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0) {
            ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
            return {};
        }
        // These two errors mean that another opener exists; others say only that no lease is to be
        // had, and go on to flock.
        if (errno == EAGAIN || errno == EBUSY) return {true, lastError()};
        // No lease here (not the owner, or a file system without leases): a
        // holder that locks the file is still seen.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return {true, lastError()};
        ::flock(fd.get(), LOCK_UN);
        return {};
    }

    // Local time as whole days plus a fraction of a day; 0 stands for a failed stat, a failed
    // conversion and a year outside the DOS range alike.
    TDateTime getFileModifyDate(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return 0;
        const time_t seconds = st.st_mtim.tv_sec;
        struct tm local {};
        if (::localtime_r(&seconds, &local) == nullptr) return 0;
        const int year = local.tm_year + 1900;
        if (year < kFirstDosYear || year > kLastDosYear) return 0;
        // DOS times count in steps of two seconds: 45 / 2 * 2 = 44.
        const int evenSecond = local.tm_sec / 2 * 2;
        // 18:00:00 gives 64800 / 86400 = 0.75; on 1 January 2000, day 36526, the result is
        // 36526.75.
        const double timeOfDay =
            (local.tm_hour * 3600.0 + local.tm_min * 60.0 + evenSecond) / 86400.0;
        return daysSinceDateTimeZero(year, local.tm_mon + 1, local.tm_mday) + timeOfDay;
    }

    Error openSource(const std::string& path, std::unique_ptr<SourceFile>& out,
                     FileStamp& stamp) override {
        return openPosixSource(path, out, stamp);
    }

    Error createNewFile(const std::string& dir, std::unique_ptr<NewFile>& out) override {
        return createPosixNewFile(dir, out);
    }

    // Reads until read returns 0 instead of relying on the file's size, which may change
    // meanwhile. A failure leaves `out` empty, not half filled.
    Error readWholeFile(const std::string& path, std::string& out) override {
        out.clear();
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
        if (!fd) return lastError();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                out.clear();
                return Error::fromNative(error);
            }
            if (n == 0) return {};
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // The content goes to a new file in the same folder first, since rename works only within one
    // file system; whoever opens `path` finds the old file or the new one.
    Error replaceFileAtomically(const std::string& path, const std::string& content) override {
        std::string temporary;
        UniqueFd fd;
        do {
            temporary = temporaryNameIn(std::string(directoryPart(path, PathStyle::Posix)));
            fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        } while (!fd && errno == EEXIST);
        if (!fd) return lastError();
        int error = writeAll(fd.get(), content);
        // The new file keeps the permission bits of the one it replaces.
        struct stat old {};
        // Without an old file stat fails, which is no error here: the mode stays 0666 less the
        // umask.
        if (error == 0 && ::stat(path.c_str(), &old) == 0 &&
            ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
            error = errno;
        }
        // release gives up ownership, so the destructor does not close the descriptor again. The
        // result counts because some file systems report a failed write only on close.
        if (error == 0 && ::close(fd.release()) != 0) error = errno;
        if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
        if (error != 0) ::unlink(temporary.c_str());
        return Error::fromNative(error);
    }

    Error setCurrentDirectory(const std::string& path) override {
        return ::chdir(path.c_str()) == 0 ? Error() : lastError();
    }

    std::string programFolder() override {
        // readlink cuts a long path silently and adds no NUL, so a result that fills the buffer
        // may be incomplete and is read again with twice the room.
        std::string buffer(4096, '\0');
        for (;;) {
            const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0) return withTrailingSeparator(currentDirectory(), PathStyle::Posix);
            if (static_cast<std::size_t>(n) < buffer.size()) {
                buffer.resize(static_cast<std::size_t>(n));
                return std::string(directoryPart(buffer, PathStyle::Posix));
            }
            buffer.resize(buffer.size() * 2);
        }
    }

    // Joins text only: links and ".." stay as they are, and the path need not exist.
    std::string absolutePath(const std::string& path) override {
        if (!path.empty() && path.front() == '/') return path;
        const std::string base = currentDirectory();
        if (path.empty()) return base;
        return withTrailingSeparator(base, PathStyle::Posix) + path;
    }

    // Empty when the folder cannot be told, for instance after it was removed; only ERANGE is
    // worth another try with a longer buffer.
    std::string currentDirectory() override {
        std::string buffer(4096, '\0');
        while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
            if (errno != ERANGE) return {};
            buffer.resize(buffer.size() * 2);
        }
        buffer.resize(std::strlen(buffer.c_str()));
        return buffer;
    }

private:
    // Devices seen so far, and whether they hold a pseudo file system.
    std::map<std::uint64_t, bool> m_pseudoDevices;
};

}  // namespace

std::unique_ptr<FileSystem> makePlatformFileSystem() { return std::make_unique<PosixFileSystem>(); }

PathStyle nativePathStyle() { return PathStyle::Posix; }

}  // namespace halvaro::fs
