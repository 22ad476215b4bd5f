#pragma once

namespace halvaro::app {

// The name of the program's single-instance lock.
inline constexpr const char* kInstanceLockName = "ZXI_Bivqooy#--##-!!-#!!#-!!-##--#njygbgS_RJO";

enum class InstanceLock {
    Acquired,     // this process holds the lock until it ends
    HeldByOther,  // another process of this user holds it: end silently
    Unavailable,  // no safe place or the lock failed: start without it
};

// Takes the single-instance lock: an exclusive lock on a file named after the
// lock, in the user's runtime folder ($XDG_RUNTIME_DIR), else in a folder of
// the user's own below the temporary folder that nobody else may write. The
// file stays open, and locked, until the process ends.
InstanceLock acquireInstanceLock();

}  // namespace halvaro::app
