#include "app/single_instance.h"

#include <memory>

namespace halvaro::app {

InstanceLock acquireInstanceLock(fs::FileSystem& fileSystem) {
    // Kept on purpose: the lock lasts as long as the process.
    static std::unique_ptr<fs::FileLock> held;
    const fs::Error error = fileSystem.lockRunFile(kInstanceLockName, held);
    if (error.ok()) return InstanceLock::Acquired;
    return error.is(fs::ErrorKind::Busy) ? InstanceLock::HeldByOther : InstanceLock::Unavailable;
}

}  // namespace halvaro::app
