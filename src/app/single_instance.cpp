#include <memory>
#include <string>

#include "app/single_instance.h"
#include "fs/posix_runtime_folders.h"

namespace halvaro::app {

std::vector<std::string> instanceLockPaths() {
    std::vector<std::string> paths;
    for (const std::string& folder : fs::privateRuntimeFolders()) {
        paths.push_back(folder + "/" + kInstanceLockName);
    }
    return paths;
}

InstanceLock acquireInstanceLock() {
    // Kept on purpose: the lock lasts as long as the process.
    static std::unique_ptr<fs::FileLock> held;
    const fs::Error error = fs::lockPosixRunFile(kInstanceLockName, held);
    if (error.ok()) return InstanceLock::Acquired;
    return error.is(fs::ErrorKind::Busy) ? InstanceLock::HeldByOther : InstanceLock::Unavailable;
}

}  // namespace halvaro::app
