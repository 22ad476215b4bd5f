/*
 * Gathers the folders for lock files, checking each candidate with lstat before it is listed; the
 * result may be empty.
 */
#include "fs/linux_runtime_folders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace halvaro::fs {

namespace {

// A folder of this user's that nobody else may enter or write; a link is never one.
bool isPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::vector<std::string> privateRuntimeFolders() {
    std::vector<std::string> folders;
    if (const char* test = std::getenv(kTestRuntimeFolderVariable);
        test != nullptr && test[0] == '/') {
        // A refused test folder leaves the list empty rather than falling back to the user's usual
        // folders.
        if (isPrivateFolder(test)) folders.emplace_back(test);
        return folders;
    }
    const std::string user = std::to_string(::getuid());
    if (const std::string runtime = "/run/user/" + user; isPrivateFolder(runtime)) {
        folders.push_back(runtime);
    }
    const std::string own = "/tmp/halvaro-" + user;
    // EEXIST says only that something has this name, perhaps another user's folder or a link, so
    // isPrivateFolder decides either way.
    if ((::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && isPrivateFolder(own)) {
        folders.push_back(own);
    }
    return folders;
}

}  // namespace halvaro::fs
