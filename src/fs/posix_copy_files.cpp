#include "fs/posix_copy_files.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/own_error_codes.h"
#include "fs/posix_fd.h"

namespace halvaro::fs {

namespace {

constexpr std::size_t kKernelCopyChunk = std::size_t{1} << 30;

int stampOf(int fd, FileStamp& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modifySeconds = st.st_mtim.tv_sec;
    out.modifyNanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    // Never the set-user, set-group or sticky bits: a copy made by root must
    // not hand out another owner's rights.
    out.permissions = st.st_mode & 0777;
    return 0;
}

// Errors by which the kernel says it cannot copy these two files itself.
bool kernelCopyNotOffered(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
}

class PosixSourceFile final : public SourceFile {
public:
    explicit PosixSourceFile(UniqueFd fd) : m_fd(std::move(fd)) {}

    int read(char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        for (;;) {
            const ssize_t n = ::read(m_fd.get(), buffer, size);
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return 0;
            }
            if (errno != EINTR) return errno;
        }
    }

    int stamp(FileStamp& out) override { return stampOf(m_fd.get(), out); }

    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
};

class PosixNewFile final : public NewFile {
public:
    // `temporaryName` is empty for an unnamed file.
    PosixNewFile(UniqueFd fd, std::string temporaryName)
        : m_fd(std::move(fd)), m_temporaryName(std::move(temporaryName)) {}

    ~PosixNewFile() override {
        if (!m_published && !m_temporaryName.empty()) ::unlink(m_temporaryName.c_str());
    }

    int copyFastFrom(SourceFile& source) override {
        const auto* posixSource = dynamic_cast<PosixSourceFile*>(&source);
        if (posixSource == nullptr) return kFastCopyUnavailable;
        if (::ioctl(m_fd.get(), FICLONE, posixSource->fd()) == 0) return 0;
        // Explicit offsets leave both files' positions alone.
        loff_t in = 0;
        loff_t out = 0;
        for (;;) {
            const ssize_t n =
                ::copy_file_range(posixSource->fd(), &in, m_fd.get(), &out, kKernelCopyChunk, 0);
            if (n == 0) return 0;
            if (n > 0) continue;
            const int error = errno;
            if (error == EINTR) continue;
            if (!kernelCopyNotOffered(error)) return error;
            // Start over the slow way from an empty file.
            if (out > 0 && ::ftruncate(m_fd.get(), 0) != 0) return errno;
            return kFastCopyUnavailable;
        }
    }

    int write(const char* data, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd.get(), data + done, size - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += static_cast<std::size_t>(n);
        }
        return 0;
    }

    int applyStamp(const FileStamp& stamp) override {
        if (::fchmod(m_fd.get(), stamp.permissions & 0777) != 0) return errno;
        const timespec times[2] = {{0, UTIME_OMIT}, {stamp.modifySeconds, stamp.modifyNanoseconds}};
        return ::futimens(m_fd.get(), times) == 0 ? 0 : errno;
    }

    int publish(const std::string& path, bool replace) override {
        const int error =
            m_temporaryName.empty() ? publishUnnamed(path, replace) : publishNamed(path, replace);
        if (error == 0) {
            m_published = true;
            m_fd.reset();
        }
        return error;
    }

private:
    int publishUnnamed(const std::string& path, bool replace) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        if (!replace) {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
                       ? 0
                       : errno;
        }
        // A link cannot replace a file: give the file a hidden name first, then rename it over.
        const std::string dir = path.substr(0, path.rfind('/') + 1);
        std::string temporary;
        do {
            temporary = temporaryNameIn(dir);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                if (::rename(temporary.c_str(), path.c_str()) == 0) return 0;
                const int error = errno;
                ::unlink(temporary.c_str());
                return error;
            }
        } while (errno == EEXIST);
        return errno;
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

int openPosixSource(const std::string& path, std::unique_ptr<SourceFile>& out, FileStamp& stamp) {
    out.reset();
    // Look before opening: opening a FIFO or a device may block or act on the device.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kErrorNotRegularFile;
    // O_NONBLOCK: should the name turn into a FIFO meanwhile, the open still returns.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return errno;
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kErrorNotRegularFile;
    if (const int error = stampOf(fd.get(), stamp); error != 0) return error;
    out = std::make_unique<PosixSourceFile>(std::move(fd));
    return 0;
}

int createPosixNewFile(const std::string& dir, std::unique_ptr<NewFile>& out,
                       bool useUnnamedFiles) {
    out.reset();
    // Private while written; the source's permission bits come with applyStamp.
    constexpr mode_t kMode = 0600;
    if (useUnnamedFiles) {
        UniqueFd fd(
            ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kMode));
        if (fd) {
            out = std::make_unique<PosixNewFile>(std::move(fd), std::string());
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (;;) {
        std::string name = temporaryNameIn(prefix);
        UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kMode));
        if (fd) {
            out = std::make_unique<PosixNewFile>(std::move(fd), std::move(name));
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
}

}  // namespace halvaro::fs
