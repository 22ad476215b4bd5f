/*
 * Names temporary files after the process that makes them, and removes those whose process has
 * ended.
 */
#include "fs/posix_own_temporaries.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "fs/own_temporaries.h"

namespace halvaro::fs {

void removeStaleTemporaries(int folder) {
    // closedir closes the stream's descriptor, so the stream gets a duplicate of the caller's.
    DIR* stream = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (stream == nullptr) return;
    while (const dirent* entry = ::readdir(stream)) {
        long process = 0;
        if (!isOwnTemporaryName(entry->d_name, &process) || process == ::getpid()) continue;
        // Signal 0 only probes; EPERM means the process lives, so its file stays.
        if (::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(stream);
}

std::string temporaryNameIn(const std::string& dir) {
    static std::atomic<unsigned> counter{0};
    return dir + ownTemporaryName(::getpid(), counter++);
}

}  // namespace halvaro::fs
