#pragma once

#include <string>
#include <vector>

namespace halvaro::app {

// The name of the program's single-instance lock.
inline constexpr const char* kInstanceLockName = "ZXI_Bivqooy#--##-!!-#!!#-!!-##--#njygbgS_RJO";

enum class InstanceLock {
    Acquired,     // this process holds the lock until it ends
    HeldByOther,  // another process of this user holds it: end silently
    Unavailable,  // no safe place or the lock failed: start without it
};

// The lock files of this user, one in each of the user's private run-time
// folders (fs::privateRuntimeFolders).
std::vector<std::string> instanceLockPaths();

// Takes the single-instance lock: an exclusive lock on every one of this
// user's lock files. Both are taken so that a start that has no runtime
// folder yet (before the first login) and one that has see each other. The
// files stay open, and locked, until the process ends.
InstanceLock acquireInstanceLock();

}  // namespace halvaro::app
