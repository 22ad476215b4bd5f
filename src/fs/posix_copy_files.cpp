#include "fs/posix_copy_files.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/posix_fd.h"

namespace halvaro::fs {

namespace {

// Pieces small enough that the progress of a long file moves several times a second.
constexpr std::size_t kKernelCopyChunk = std::size_t{64} << 20;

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

class PosixSourceFile final : public SourceFile {
public:
    // `openedSize` is the size the file had when it was opened.
    PosixSourceFile(UniqueFd fd, std::uint64_t openedSize)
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

class PosixNewFile final : public NewFile {
public:
    // `temporaryName` is empty for an unnamed file.
    PosixNewFile(UniqueFd fd, std::string temporaryName)
        : m_fd(std::move(fd)), m_temporaryName(std::move(temporaryName)) {}

    ~PosixNewFile() override {
        if (!m_published && !m_temporaryName.empty()) ::unlink(m_temporaryName.c_str());
    }

    Error copyFastFrom(SourceFile& source,
                       const std::function<void(std::uint64_t written)>& pieceDone) override {
        const auto* posixSource = dynamic_cast<PosixSourceFile*>(&source);
        if (posixSource == nullptr) return kFastCopyUnavailable;
        // The kernel clones the data itself where the file system can; a clone of our own
        // first would cost a refused call per file everywhere else. Explicit offsets leave
        // both files' positions alone.
        loff_t in = 0;
        loff_t out = 0;
        const auto openedSize = static_cast<loff_t>(posixSource->openedSize());
        for (;;) {
            const ssize_t n =
                ::copy_file_range(posixSource->fd(), &in, m_fd.get(), &out, kKernelCopyChunk, 0);
            if (n == 0) return {};
            if (n > 0) pieceDone(static_cast<std::uint64_t>(out));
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
        if (::fchmod(m_fd.get(), stamp.permissions & 0777) != 0) return lastError();
        const timespec times[2] = {{0, UTIME_OMIT}, {stamp.modifySeconds, stamp.modifyNanoseconds}};
        return ::futimens(m_fd.get(), times) == 0 ? Error() : lastError();
    }

    Error publish(const std::string& path, bool replace) override {
        const int error =
            m_temporaryName.empty() ? publishUnnamed(path, replace) : publishNamed(path, replace);
        if (error == 0) {
            m_published = true;
            m_fd.reset();
        }
        return Error::fromNative(error);
    }

private:
    int publishUnnamed(const std::string& path, bool replace) {
        if (!replace) return linkUnnamed(path);
        // A link cannot replace a file: give the file a hidden name first, then rename it over.
        const std::string dir = path.substr(0, path.rfind('/') + 1);
        for (;;) {
            const std::string temporary = temporaryNameIn(dir);
            const int error = linkUnnamed(temporary);
            if (error == EEXIST) continue;
            if (error != 0) return error;
            if (::rename(temporary.c_str(), path.c_str()) == 0) return 0;
            const int renameError = errno;
            ::unlink(temporary.c_str());
            return renameError;
        }
    }

    // Gives the unnamed file the name `path`. Returns 0 or the error code.
    int linkUnnamed(const std::string& path) {
        // Linking the descriptor itself spares the lookup of /proc/self/fd/N. The system permits
        // it to processes that may pass any folder (CAP_DAC_READ_SEARCH), newer ones also for a
        // file opened with the present credentials; it refuses the others with ENOENT, which
        // the way through /proc then tells apart from a missing folder.
        static std::atomic<bool> emptyPathRefused{false};
        if (!emptyPathRefused.load(std::memory_order_relaxed)) {
            if (::linkat(m_fd.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
            if (errno != ENOENT) return errno;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            return errno;
        }
        emptyPathRefused.store(true, std::memory_order_relaxed);
        return 0;
    }

    int publishNamed(const std::string& path, bool replace) {
        if (replace) return ::rename(m_temporaryName.c_str(), path.c_str()) == 0 ? 0 : errno;
        if (::renameat2(AT_FDCWD, m_temporaryName.c_str(), AT_FDCWD, path.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // Without RENAME_NOREPLACE, link refuses a taken name just as well.
        if (::link(m_temporaryName.c_str(), path.c_str()) != 0) return errno;
        ::unlink(m_temporaryName.c_str());
        return 0;
    }

    UniqueFd m_fd;
    std::string m_temporaryName;
    bool m_published = false;
};

}  // namespace

std::string temporaryNameIn(const std::string& dir) {
    static std::atomic<unsigned> counter{0};
    return dir + ".halvaro-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
           ".tmp";
}

Error openPosixSource(const std::string& path, std::unique_ptr<SourceFile>& out, FileStamp& stamp) {
    out.reset();
    // Look before opening: opening a FIFO or a device may block or act on the device.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return lastError();
    if (const Error error = regularFileCheck(st); error.failed()) return error;
    // O_NONBLOCK: should the name turn into a FIFO meanwhile, the open still returns.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return lastError();
    // The opened file itself, which may not be the one looked at.
    if (::fstat(fd.get(), &st) != 0) return lastError();
    if (const Error error = regularFileCheck(st); error.failed()) return error;
    stamp = stampFrom(st);
    out = std::make_unique<PosixSourceFile>(std::move(fd), stamp.size);
    return {};
}

Error createPosixNewFile(const std::string& dir, std::unique_ptr<NewFile>& out,
                         bool useUnnamedFiles) {
    out.reset();
    // Private while written; the source's permission bits come with applyStamp.
    constexpr mode_t kMode = 0600;
    if (useUnnamedFiles) {
        UniqueFd fd(
            ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kMode));
        if (fd) {
            out = std::make_unique<PosixNewFile>(std::move(fd), std::string());
            return {};
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return lastError();
    }
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (;;) {
        std::string name = temporaryNameIn(prefix);
        UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kMode));
        if (fd) {
            out = std::make_unique<PosixNewFile>(std::move(fd), std::move(name));
            return {};
        }
        if (errno != EEXIST) return lastError();
    }
}

}  // namespace halvaro::fs
