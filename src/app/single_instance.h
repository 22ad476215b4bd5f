#pragma once

#include "fs/file_system.h"

namespace halvaro::app {

// The name of the program's single-instance lock.
inline constexpr const char* kInstanceLockName = "ZXI_Bivqooy#--##-!!-#!!#-!!-##--#njygbgS_RJO";

enum class InstanceLock {
    Acquired,     // this process holds the lock until it ends
    HeldByOther,  // another process of this user holds it: end silently
    Unavailable,  // no safe place or the lock failed: start without it
};

// Takes the single-instance lock among this user's run-time files
// (FileSystem::lockRunFile), for as long as the process runs.
InstanceLock acquireInstanceLock(fs::FileSystem& fileSystem);

}  // namespace halvaro::app
