#include "run/copy_policy.h"

#include <algorithm>
#include <thread>

namespace halvaro::run {

CopyPolicy copyPolicyFor(const CopyMode& mode, const fs::FileSystem& fileSystem) {
    CopyPolicy policy;
    if (mode.askOnError || !fileSystem.filesOnAnyThread()) return policy;
    // One thread a processor, the run's own included: the copies are the
    // kernel's work, and more threads than processors only wait for each other.
    const unsigned processors = std::thread::hardware_concurrency();
    policy.workers = std::clamp(processors, 2U, 4U) - 1;
    return policy;
}

}  // namespace halvaro::run
