#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fs/file_system.h"
#include "fs/linux_copy_files.h"
#include "fs/linux_drive.h"
#include "fs/linux_mount_table.h"
#include "fs/linux_program_file.h"
#include "fs/linux_runtime_folders.h"
#include "fs/linux_target_root.h"
#include "fs/linux_target_traits.h"
#include "fs/path_style.h"
#include "fs/posix_directories.h"
#include "fs/posix_dos_date.h"
#include "fs/posix_fd.h"
#include "fs/posix_job_files.h"
#include "fs/posix_run_lock.h"
#include "fs/posix_temporaries_record.h"

namespace halvaro::fs {

namespace {

Error lastError() { return Error::fromNative(errno); }

// realpath() of `path`; empty when it cannot be resolved.
std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// File systems whose readdir gives each file's own inode number; others (FUSE,
// overlays, network shares) may give numbers of their own.
bool serialsHoldOn(const std::string& type) {
    static const std::set<std::string, std::less<>> kHolding = {"ext2",  "ext3",  "ext4", "xfs",
                                                                "btrfs", "tmpfs", "f2fs", "ramfs"};
    return kHolding.contains(type);
}

// File systems that show the system's state rather than stored files.
bool isPseudoFileSystemType(const std::string& type) {
    static const std::set<std::string, std::less<>> kPseudo = {
        "proc",    "sysfs",      "devtmpfs",    "devpts", "cgroup",   "cgroup2",    "debugfs",
        "tracefs", "securityfs", "pstore",      "bpf",    "configfs", "efivarfs",   "fusectl",
        "mqueue",  "hugetlbfs",  "binfmt_misc", "autofs", "nsfs",     "rpc_pipefs", "selinuxfs"};
    return kPseudo.contains(type);
}

// What a device's file system is like, as far as the walk cares.
struct DeviceKind {
    bool pseudo = false;       // shows the system's state (proc, sysfs, ...)
    bool serialsHold = false;  // readdir's numbers are the files' inode numbers
};

// What the file system keeps during one run.
struct RunState {
    std::map<std::uint64_t, DeviceKind> devices;
    SourceFolder sourceFolder;
    std::unique_ptr<TemporariesRecord> temporaries;  // null without a job
};

class LinuxRunScope final : public RunScope {
public:
    // Makes its state the one `active` points to, until the scope goes.
    LinuxRunScope(RunState*& active, const std::string& jobName)
        : m_active(active), m_outer(active) {
        if (!jobName.empty()) {
            if (const std::string folder = posixStateFolder(); !folder.empty()) {
                m_state.temporaries =
                    std::make_unique<TemporariesRecord>(folder + jobName + ".temporaries");
            }
        }
        m_active = &m_state;
    }
    ~LinuxRunScope() override { m_active = m_outer; }
    LinuxRunScope(const LinuxRunScope&) = delete;
    LinuxRunScope& operator=(const LinuxRunScope&) = delete;

private:
    RunState*& m_active;
    RunState* m_outer;
    RunState m_state;
};

// The entry `name` of the open folder `folder`, of directory-entry type
// `type`: where the type is not told, and for a link, a look at it says.
DirEntry entryOf(int folder, std::string_view name, unsigned char type, std::uint64_t serial,
                 bool serialsHold) {
    DirEntry item;
    item.name = std::string(name);
    item.hidden = name.front() == '.';
    if (serialsHold) item.serial = serial;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(folder, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
    }
    item.isLink = type == DT_LNK;
    item.isDirectory = type == DT_DIR;
    if (item.isLink) {
        struct stat st {};
        item.isDirectory = ::fstatat(folder, item.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    return item;
}

class LinuxFileSystem final : public FileSystem {
public:
    PathStyle pathStyle() const override { return PathStyle::Posix; }
    bool filesOnAnyThread() const override { return true; }

    std::unique_ptr<RunScope> beginRun(const std::string& jobName) override {
        return std::make_unique<LinuxRunScope>(m_run, jobName);
    }

    Error listDirectory(const std::string& dir, std::vector<DirEntry>& out) override {
        FileId unused;
        return listFolder(dir, out, unused);
    }

    Error listFolder(const std::string& dir, std::vector<DirEntry>& out,
                     FileId& identity) override {
        out.clear();
        identity = {};
        const UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY));
        if (!folder) return lastError();
        struct stat st {};
        if (::fstat(folder.get(), &st) != 0) return lastError();
        identity = {st.st_dev, st.st_ino};
        // The numbers the entries give are those of the files only on some file systems.
        const bool serialsHold = deviceKind(st.st_dev).serialsHold;
        // Large readings: a folder of a few thousand names in one call.
        constexpr std::size_t kReading = std::size_t{64} << 10;
        const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kReading);
        for (;;) {
            const long got = ::syscall(SYS_getdents64, folder.get(), buffer.get(), kReading);
            if (got < 0) {
                const int error = errno;
                out.clear();
                return Error::fromNative(error);
            }
            if (got == 0) break;
            for (long at = 0; at < got;) {
                dirent64 head{};
                // The records are not aligned for dirent64; copy the fixed head out.
                std::memcpy(&head, buffer.get() + at, offsetof(dirent64, d_name));
                const char* rawName = buffer.get() + at + offsetof(dirent64, d_name);
                at += head.d_reclen;
                const std::string_view name(
                    rawName, ::strnlen(rawName, head.d_reclen - offsetof(dirent64, d_name)));
                if (name == "." || name == "..") continue;
                out.push_back(entryOf(folder.get(), name, head.d_type, head.d_ino, serialsHold));
            }
        }
        return {};
    }
    bool isDirectory(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    bool fileExists(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

    bool folderId(const std::string& path, FileId& out) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return false;
        out.device = st.st_dev;
        out.inode = st.st_ino;
        return true;
    }

    bool onPseudoFileSystem(const FileId& folder) override {
        return deviceKind(folder.device).pseudo;
    }

    bool onUnpluggedDrive(const std::string& path) override {
        return targetOnUnpluggedDrive(absolutePath(path));
    }

    DriveIdentity driveIdentity(const std::string& path) override {
        return driveIdentityOf(absolutePath(path));
    }

    TargetTraits targetTraits(const std::string& folder) override {
        // The look at the folder leaves a named probe file there for a moment.
        if (m_run != nullptr && m_run->temporaries) m_run->temporaries->note(absolutePath(folder));
        return targetTraitsOf(folder);
    }

    TargetTraits targetTraitsByLooking(const std::string& folder) override {
        return fs::targetTraitsByLooking(absolutePath(folder));
    }

    Error mayWriteInto(const std::string& folder) override {
        std::string place = absolutePath(folder);
        for (;;) {
            while (place.size() > 1 && place.back() == '/') place.pop_back();
            struct stat st {};
            if (::stat(place.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) return Error::fromNative(ENOTDIR);
                // Asked as the process writes: with its effective rights.
                return ::faccessat(AT_FDCWD, place.c_str(), W_OK | X_OK, AT_EACCESS) == 0
                           ? Error()
                           : lastError();
            }
            if (errno != ENOENT) return lastError();
            place.resize(place.rfind('/') + 1);
        }
    }

    std::optional<std::uint64_t> fileSize(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

    Error createDirectories(const std::string& path) override {
        return createPosixDirectories(path);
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
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!fd) return {true, lastError()};
        // A write lease is granted only when no other process has the file open.
        if (::fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0) {
            ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
            return {};
        }
        if (errno == EAGAIN || errno == EBUSY) return {true, lastError()};
        // No lease here (not the owner, or a file system without leases): a
        // holder that locks the file is still seen.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return {true, lastError()};
        ::flock(fd.get(), LOCK_UN);
        return {};
    }

    TDateTime getFileModifyDate(const std::string& path) override {
        struct stat st {};
        const bool read =
            m_run != nullptr ? m_run->sourceFolder.stat(path, st) : ::stat(path.c_str(), &st) == 0;
        return read ? dosDateOf(st.st_mtim.tv_sec) : 0;
    }

    Error openSource(const std::string& path, const FileId* expected,
                     std::unique_ptr<SourceFile>& out, FileStamp& stamp) override {
        if (m_run != nullptr) return m_run->sourceFolder.open(path, expected, out, stamp);
        SourceFolder once;
        return once.open(path, expected, out, stamp);
    }

    Error openTargetRoot(const std::string& folder, std::unique_ptr<TargetRoot>& out) override {
        return openLinuxTargetRoot(folder, out,
                                   m_run != nullptr ? m_run->temporaries.get() : nullptr);
    }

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

    Error replaceFileAtomically(const std::string& path, const std::string& content) override {
        return replacePosixFileAtomically(path, content);
    }

    Error setCurrentDirectory(const std::string& path) override {
        return ::chdir(path.c_str()) == 0 ? Error() : lastError();
    }

    std::string programFolder() override {
        const std::string program = linuxProgramFile();
        if (program.empty()) return withTrailingSeparator(currentDirectory(), PathStyle::Posix);
        return std::string(directoryPart(program, PathStyle::Posix));
    }

    std::string jobFolder(const std::string& fileName) override {
        return posixJobFolder(programFolder(), fileName);
    }

    std::string configFolder() override { return posixConfigFolder(); }

    std::string homeFolder() override { return posixHomeFolder(); }

    std::string stateFolder() override { return posixStateFolder(); }
    std::string stateFolderPath() override { return posixStateFolderPath(); }

    Error lockRunFile(const std::string& name, std::unique_ptr<FileLock>& out) override {
        return lockPosixRunFile(privateRuntimeFolders(), name, out);
    }

    std::string resolvedPath(const std::string& path) override {
        const std::string absolute = absolutePath(path);
        if (std::string real = realPath(absolute); !real.empty()) return real;
        const std::size_t slash = absolute.rfind('/');
        const std::string folder = realPath(absolute.substr(0, slash + 1));
        return folder.empty()
                   ? absolute
                   : withTrailingSeparator(folder, PathStyle::Posix) + absolute.substr(slash + 1);
    }

    std::string absolutePath(const std::string& path) override {
        if (!path.empty() && path.front() == '/') return path;
        std::string base = currentDirectory();
        if (path.empty()) return base;
        return withTrailingSeparator(base, PathStyle::Posix) + path;
    }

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
    DeviceKind deviceKind(std::uint64_t device) {
        std::map<std::uint64_t, DeviceKind> once;
        std::map<std::uint64_t, DeviceKind>& devices = m_run != nullptr ? m_run->devices : once;
        auto known = devices.find(device);
        if (known == devices.end()) {
            // A device not seen before: the mount table as it stands now says what it is.
            for (const MountEntry& mount : currentMounts()) {
                devices.try_emplace(makedev(mount.major, mount.minor),
                                    DeviceKind{isPseudoFileSystemType(mount.fileSystem),
                                               serialsHoldOn(mount.fileSystem)});
            }
            known = devices.try_emplace(device).first;
        }
        return known->second;
    }

    // The scope of the run under way; null between runs.
    RunState* m_run = nullptr;
};

}  // namespace

std::unique_ptr<FileSystem> makePlatformFileSystem() { return std::make_unique<LinuxFileSystem>(); }

PathStyle nativePathStyle() { return PathStyle::Posix; }

}  // namespace halvaro::fs
