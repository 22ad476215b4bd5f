#include "fs/posix_directories.h"

#include <cerrno>
#include <sys/stat.h>

#include "fs/path_style.h"

namespace halvaro::fs {

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Error createPosixDirectories(const std::string& pathAsGiven) {
    const std::string path(withoutTrailingSeparators(pathAsGiven, PathStyle::Posix));
    if (path.empty()) return Error::fromNative(pathAsGiven.empty() ? ENOENT : 0);
    if (isFolder(path)) return {};
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    int error = errno;
    if (error == ENOENT) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) return Error::fromNative(error);
        if (const Error parentError = createPosixDirectories(path.substr(0, slash + 1));
            parentError.failed()) {
            return parentError;
        }
        if (::mkdir(path.c_str(), 0777) == 0) return {};
        error = errno;
    }
    // Another process may have made it meanwhile; a file of that name is not a folder.
    return isFolder(path) ? Error() : Error::fromNative(error);
}

}  // namespace halvaro::fs
