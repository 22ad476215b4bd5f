#include "fs/linux_copy_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/linux_page_cache.h"
#include "fs/posix_fd.h"
#include "fs/posix_own_temporaries.h"

namespace halvaro::fs {

namespace {

// Pieces small enough that one takes well under half a second even on a slow USB drive:
// between them the progress is told, and a STOPP acts.
constexpr std::size_t kKernelCopyChunk = std::size_t{4} << 20;

FileStamp stampFrom(const struct stat& st) {
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modifySeconds = st.st_mtim.tv_sec;
    stamp.modifyNanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    // Never the set-user, set-group or sticky bits: a copy made by root must
    // not hand out another owner's rights.
    stamp.permissions = st.st_mode & 0777;
    return stamp;
}

Error lastError() { return Error::fromNative(errno); }

Error stampOf(int fd, FileStamp& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return lastError();
    out = stampFrom(st);
    return {};
}

// Success for a regular file, else the error a copy of it gives.
Error regularFileCheck(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return Error::fromNative(EISDIR);
    return S_ISREG(st.st_mode) ? Error() : kNotRegularFile;
}

// What copyFastFrom gives when the kernel cannot copy these two files itself.
const Error kFastCopyUnavailable = Error::of(ErrorKind::NotSupported);

// Errors by which the kernel says it cannot copy these two files itself.
bool kernelCopyNotOffered(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
}

class LinuxSourceFile final : public SourceFile {
public:
    // `openedSize` is the size the file had when it was opened.
    LinuxSourceFile(UniqueFd fd, std::uint64_t openedSize)
        : m_fd(std::move(fd)), m_openedSize(openedSize) {}

    Error read(char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        for (;;) {
            const ssize_t n = ::read(m_fd.get(), buffer, size);
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return {};
            }
            if (errno != EINTR) return lastError();
        }
    }

    Error stamp(FileStamp& out) override { return stampOf(m_fd.get(), out); }

    int fd() const { return m_fd.get(); }
    std::uint64_t openedSize() const { return m_openedSize; }

private:
    UniqueFd m_fd;
    std::uint64_t m_openedSize;
};

// Whether the time read back from a closed file is the time given: within
// the 2-second steps of FAT, or an hour off on a file system that stores local
// time (the change between summer and winter time).
bool timeHeld(const timespec& stored, const FileStamp& wanted, bool localTime) {
    const std::int64_t difference = stored.tv_sec - wanted.modifySeconds;
    const auto within2Seconds = [](std::int64_t seconds) { return seconds > -2 && seconds < 2; };
    if (within2Seconds(difference)) return true;
    constexpr std::int64_t kHour = 3600;
    return localTime && (within2Seconds(difference - kHour) || within2Seconds(difference + kHour));
}

bool modesNotHeld(int error) { return error == ENOSYS || error == EPERM || error == EOPNOTSUPP; }

class LinuxNewFile final : public NewFile {
public:
    // `temporaryName` (in `folder`) is empty for an unnamed file; `abilities`
    // is null when its file system has refused nothing yet.
    LinuxNewFile(UniqueFd fd, SharedFolder folder, std::string temporaryName,
                 WriteAbilities* abilities)
        : m_fd(std::move(fd)),
          m_folder(std::move(folder)),
          m_temporaryName(std::move(temporaryName)),
          m_abilities(abilities) {}

    ~LinuxNewFile() override {
        if (!m_published && !m_temporaryName.empty()) {
            ::unlinkat(folderFd(), m_temporaryName.c_str(), 0);
        }
    }

    Error copyFastFrom(SourceFile& source,
                       const std::function<bool(std::uint64_t written)>& pieceDone) override {
        const auto* linuxSource = dynamic_cast<LinuxSourceFile*>(&source);
        if (linuxSource == nullptr) return kFastCopyUnavailable;
        // The kernel clones the data itself where the file system can; a clone of our own
        // first would cost a refused call per file everywhere else. Explicit offsets leave
        // both files' positions alone.
        loff_t in = 0;
        loff_t out = 0;
        const auto openedSize = static_cast<loff_t>(linuxSource->openedSize());
        for (;;) {
            const ssize_t n =
                ::copy_file_range(linuxSource->fd(), &in, m_fd.get(), &out, kKernelCopyChunk, 0);
            if (n == 0) return {};
            // The file is unpublished: dropped, it leaves no trace.
            if (n > 0 && !pieceDone(static_cast<std::uint64_t>(out))) return kCopyStopped;
            // Done at the size the file was opened with, without asking for its end: should the
            // file have grown since, the stamp check after the copy notices.
            if (n > 0 && out == openedSize) return {};
            if (n > 0) continue;
            const int error = errno;
            if (error == EINTR) continue;
            if (!kernelCopyNotOffered(error)) return Error::fromNative(error);
            // Start over the slow way from an empty file.
            if (out > 0 && ::ftruncate(m_fd.get(), 0) != 0) return lastError();
            return kFastCopyUnavailable;
        }
    }

    Error write(const char* data, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd.get(), data + done, size - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return lastError();
            }
            done += static_cast<std::size_t>(n);
        }
        return {};
    }

    Error applyStamp(const FileStamp& stamp) override {
        m_stamp = stamp;
        // FAT, exFAT and some network shares hold no Unix modes: the copy goes on without.
        if (m_abilities == nullptr || m_abilities->modes != Ability::No) {
            if (::fchmod(m_fd.get(), stamp.permissions & 0777) != 0) {
                if (!modesNotHeld(errno)) return lastError();
                if (m_abilities != nullptr) m_abilities->modes = Ability::No;
            }
        }
        // Both times given: some drivers pass over a change whose access time is left out.
        const timespec modified{stamp.modifySeconds, stamp.modifyNanoseconds};
        const timespec times[2] = {modified, modified};
        return ::futimens(m_fd.get(), times) == 0 ? Error() : lastError();
    }

    Error flush() override { return ::fdatasync(m_fd.get()) == 0 ? Error() : lastError(); }

    Error dropCache(bool& pastCache) override { return dropCachedPages(m_fd.get(), pastCache); }

    // Pages already on their way are passed over; a failure shows at dropCache.
    void startWriteOut() override { ::sync_file_range(m_fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE); }

    Error readBack(std::uint64_t offset, char* buffer, std::size_t size,
                   std::size_t& got) override {
        got = 0;
        for (;;) {
            const ssize_t n = ::pread(m_fd.get(), buffer, size, static_cast<off_t>(offset));
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return {};
            }
            if (errno != EINTR) return lastError();
        }
    }

    Error publish(const std::string& name, bool replace) override {
        const int error =
            m_temporaryName.empty() ? publishUnnamed(name, replace) : publishNamed(name, replace);
        if (error != 0) return Error::fromNative(error);
        m_published = true;
        m_fd.reset();
        if (m_abilities != nullptr && m_abilities->verifyTimes && m_stamp) {
            return verifyAfterClosing(name);
        }
        return {};
    }

private:
    int folderFd() const { return m_folder->get(); }

    int publishUnnamed(const std::string& name, bool replace) {
        if (!replace) return linkUnnamed(name);
        // A link cannot replace a file: give the file a hidden name first, then rename it over.
        for (;;) {
            const std::string temporary = temporaryNameIn({});
            const int error = linkUnnamed(temporary);
            if (error == EEXIST) continue;
            if (error != 0) return error;
            if (::renameat(folderFd(), temporary.c_str(), folderFd(), name.c_str()) == 0) return 0;
            const int renameError = errno;
            ::unlinkat(folderFd(), temporary.c_str(), 0);
            return renameError;
        }
    }

    // Gives the unnamed file the name `name`. Returns 0 or the error code.
    int linkUnnamed(const std::string& name) {
        // Linking the descriptor itself spares the lookup of /proc/self/fd/N. The system permits
        // it to processes that may pass any folder (CAP_DAC_READ_SEARCH), newer ones also for a
        // file opened with the present credentials; it refuses the others with ENOENT, which
        // the way through /proc then tells apart from a missing folder.
        static std::atomic<bool> emptyPathRefused{false};
        if (!emptyPathRefused.load(std::memory_order_relaxed)) {
            if (::linkat(m_fd.get(), "", folderFd(), name.c_str(), AT_EMPTY_PATH) == 0) return 0;
            if (errno != ENOENT) return errno;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        if (::linkat(AT_FDCWD, self.c_str(), folderFd(), name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            return errno;
        }
        emptyPathRefused.store(true, std::memory_order_relaxed);
        return 0;
    }

    // Tries `step` unless the file system is known to refuse it; a refusal
    // (`refused` true for its error) is remembered. Returns the step's result,
    // or -1 when it was not tried or was refused.
    template <typename Step, typename Refused>
    int tryStep(std::atomic<Ability> WriteAbilities::*ability, Step step, Refused refused) {
        if (m_abilities != nullptr && m_abilities->*ability == Ability::No) return -1;
        if (step() == 0) {
            if (m_abilities != nullptr) m_abilities->*ability = Ability::Yes;
            return 0;
        }
        const int error = errno;
        if (!refused(error)) return error;
        if (m_abilities != nullptr) m_abilities->*ability = Ability::No;
        return -1;
    }

    // Publishes the named temporary file without replacing, in the first way
    // the file system offers: a rename that refuses a taken name, a hard link,
    // or, where neither exists (FAT, exFAT), a rename after a look at the
    // name. Each way leaves the complete file or nothing under `name`.
    int publishNamed(const std::string& name, bool replace) {
        const int dir = folderFd();
        const char* from = m_temporaryName.c_str();
        if (replace) return ::renameat(dir, from, dir, name.c_str()) == 0 ? 0 : errno;
        const int renamed = tryStep(
            &WriteAbilities::renameNoReplace,
            [&] { return ::renameat2(dir, from, dir, name.c_str(), RENAME_NOREPLACE); },
            [](int error) { return error == EINVAL || error == ENOSYS; });
        if (renamed >= 0) return renamed;
        const int linked = tryStep(
            &WriteAbilities::hardLinks, [&] { return ::linkat(dir, from, dir, name.c_str(), 0); },
            [](int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; });
        if (linked == 0) ::unlinkat(dir, from, 0);
        if (linked >= 0) return linked;
        // A name taken meanwhile by another program shows here, on a file system
        // that folds case also in another case; only the moment between the look
        // and the rename stays open.
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
        if (errno != ENOENT) return errno;
        return ::renameat(dir, from, dir, name.c_str()) == 0 ? 0 : errno;
    }

    // After the file is closed: it must be there, with its time; a time the
    // driver dropped is set again through its name.
    Error verifyAfterClosing(const std::string& name) {
        struct stat st {};
        if (::fstatat(folderFd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT ? kCopyMissingAfterwards : lastError();
        }
        if (!timeHeld(st.st_mtim, *m_stamp, m_abilities->localTime)) {
            const timespec modified{m_stamp->modifySeconds, m_stamp->modifyNanoseconds};
            const timespec times[2] = {modified, modified};
            if (::utimensat(folderFd(), name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
                return lastError();
            }
        }
        return {};
    }

    UniqueFd m_fd;
    SharedFolder m_folder;
    std::string m_temporaryName;
    WriteAbilities* m_abilities;
    std::optional<FileStamp> m_stamp;
    bool m_published = false;
};

}  // namespace

bool SourceFolder::enter(const std::string& path, int& folder, const char*& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        m_path.clear();
        m_fd.reset();
    } else if (path.compare(0, slash + 1, m_path) != 0 || m_path.size() != slash + 1) {
        m_path.clear();
        // O_PATH: the folder is only looked up from, never read.
        m_fd.reset(::open(path.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_fd) return false;
        m_path = path.substr(0, slash + 1);
    }
    folder = m_fd ? m_fd.get() : AT_FDCWD;
    name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    return true;
}

bool SourceFolder::stat(const std::string& path, struct stat& st) {
    int folder = AT_FDCWD;
    const char* name = nullptr;
    return enter(path, folder, name) && ::fstatat(folder, name, &st, 0) == 0;
}

Error SourceFolder::open(const std::string& path, const FileId* expected,
                         std::unique_ptr<SourceFile>& out, FileStamp& stamp) {
    out.reset();
    int folder = AT_FDCWD;
    const char* name = nullptr;
    if (!enter(path, folder, name)) return lastError();
    struct stat st {};
    // A path whose links are followed is looked at before it is opened: a link
    // to a FIFO or a device may stand there, and opening a device may act on
    // it. A collected file is opened as it stands (O_NOFOLLOW: a link in its
    // place is a change); what stands there instead can only be a FIFO (which
    // O_NONBLOCK opens at once) or a device node, which only root can make.
    // Either is refused below, by what was opened.
    if (expected == nullptr) {
        if (::fstatat(folder, name, &st, 0) != 0) return lastError();
        if (const Error error = regularFileCheck(st); error.failed()) return error;
    }
    // O_NONBLOCK: should the name turn into a FIFO meanwhile, the open still returns.
    const int flags =
        O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (expected != nullptr ? O_NOFOLLOW : 0);
    UniqueFd fd(::openat(folder, name, flags));
    if (!fd) return errno == ELOOP ? kSourceChanged : lastError();
    // The opened file itself, which may not be the one looked at.
    if (::fstat(fd.get(), &st) != 0) return lastError();
    if (const Error error = regularFileCheck(st); error.failed()) return error;
    if (expected != nullptr && (st.st_dev != expected->device || st.st_ino != expected->inode)) {
        return kSourceChanged;
    }
    stamp = stampFrom(st);
    out = std::make_unique<LinuxSourceFile>(std::move(fd), stamp.size);
    return {};
}

Error openFileBelow(int folder, const std::string& name, bool fromDrive,
                    std::unique_ptr<SourceFile>& out, bool& pastCache) {
    out.reset();
    pastCache = false;
    // O_NONBLOCK: a FIFO placed there is never waited on; it is no file and fails below.
    UniqueFd fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return errno == ELOOP ? kLinkInTarget : lastError();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return lastError();
    if (const Error error = regularFileCheck(st); error.failed()) return error;
    if (fromDrive) {
        if (const Error error = readFromDrive(fd.get(), st, pastCache); error.failed())
            return error;
        // The drive starts reading now, so a caller that opens the next files
        // ahead has their reads under way while it works on this one. Only the
        // start: a long file's rest comes by the read-ahead of reading it.
        constexpr off_t kStartRead = off_t{2} << 20;
        if (st.st_size > 0) {
            ::posix_fadvise(fd.get(), 0, std::min<off_t>(st.st_size, kStartRead),
                            POSIX_FADV_WILLNEED);
        }
    }
    out = std::make_unique<LinuxSourceFile>(std::move(fd), static_cast<std::uint64_t>(st.st_size));
    return {};
}

Error createUnnamedLinuxNewFile(const SharedFolder& folder, WriteAbilities* abilities,
                                std::unique_ptr<NewFile>& out) {
    out.reset();
    // Opened for reading too: a verified copy is read back before it is published.
    UniqueFd fd(::openat(folder->get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode_t{0600}));
    if (!fd) return lastError();
    out = std::make_unique<LinuxNewFile>(std::move(fd), folder, std::string(), abilities);
    return {};
}

Error createLinuxNewFile(const SharedFolder& folder, const std::string& folderPath,
                         WriteAbilityRegistry& registry, TemporariesRecord* temporaries,
                         std::unique_ptr<NewFile>& out, bool useUnnamedFiles) {
    out.reset();
    // Private while written; the source's permission bits come with applyStamp.
    constexpr mode_t kMode = 0600;
    // Any copy killed while it wrote here left its temporary file; those of
    // this job's runs are found by the record even where nothing is written.
    if (registry.firstVisit(folderPath)) removeStaleTemporaries(folder->get());
    WriteAbilities* abilities = registry.find(folderPath);
    if (useUnnamedFiles && (abilities == nullptr || abilities->unnamedFiles != Ability::No)) {
        // Opened for reading too: a verified copy is read back before it is published.
        UniqueFd fd(::openat(folder->get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kMode));
        if (fd) {
            out = std::make_unique<LinuxNewFile>(std::move(fd), folder, std::string(), abilities);
            return {};
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return lastError();
        abilities = &registry.learn(folderPath);
        abilities->unnamedFiles = Ability::No;
    }
    // Should this process be killed while it writes, the next run knows where to look.
    if (temporaries != nullptr) temporaries->note(folderPath);
    for (;;) {
        std::string name = temporaryNameIn({});
        UniqueFd fd(
            ::openat(folder->get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kMode));
        if (fd) {
            out = std::make_unique<LinuxNewFile>(std::move(fd), folder, std::move(name), abilities);
            return {};
        }
        if (errno != EEXIST) return lastError();
    }
}

}  // namespace halvaro::fs
