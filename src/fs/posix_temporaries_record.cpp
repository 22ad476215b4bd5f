#include "fs/posix_temporaries_record.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "fs/posix_own_temporaries.h"

namespace halvaro::fs {

namespace {

// How many folders out of reach stay noted, at most.
constexpr std::size_t kUnreachedKept = 64;

// Appends `text` to `fd`; false when it could not be written whole.
bool appendAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The folders the record file `path` names, each ended by a NUL (a path may
// hold any other byte).
std::vector<std::string> foldersIn(const std::string& path) {
    std::vector<std::string> folders;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return folders;
    std::string content;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t begin = 0;
    for (std::size_t end = content.find('\0'); end != std::string::npos;
         begin = end + 1, end = content.find('\0', begin)) {
        if (end > begin) folders.push_back(content.substr(begin, end - begin));
    }
    return folders;
}

}  // namespace

TemporariesRecord::TemporariesRecord(std::string path) : m_path(std::move(path)) {
    for (std::string& folder : foldersIn(m_path)) {
        const UniqueFd fd(::open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
        if (fd) {
            removeStaleTemporaries(fd.get());
        } else if (m_unreached.size() < kUnreachedKept) {
            // A folder gone and a drive away look alike: kept, but not without end.
            m_unreached.push_back(std::move(folder));
        }
    }
    ::unlink(m_path.c_str());
    for (const std::string& folder : m_unreached) note(folder);
}

TemporariesRecord::~TemporariesRecord() {
    m_fd.reset();
    if (m_unreached.empty()) {
        ::unlink(m_path.c_str());
        return;
    }
    const UniqueFd fd(
        ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return;
    for (const std::string& folder : m_unreached) {
        if (!appendAll(fd.get(), folder + '\0')) return;
    }
}

void TemporariesRecord::note(const std::string& folder) {
    if (!m_noted.insert(folder).second) return;
    if (!m_fd) {
        m_fd.reset(
            ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    }
    if (m_fd) appendAll(m_fd.get(), folder + '\0');
}

}  // namespace halvaro::fs
