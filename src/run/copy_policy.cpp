#include "run/copy_policy.h"

#include <algorithm>
#include <thread>

namespace halvaro::run {

namespace {

// Measured on a virtual disk: 3 workers 1.53 s, 5 1.18 s, 7 1.03 s, 11 0.97 s
// for the verified copy of 8,104 files.
constexpr unsigned kVerifyingWorkers = 7;

}  // namespace

CopyPolicy copyPolicyFor(const CopyMode& mode, const fs::FileSystem& fileSystem) {
    CopyPolicy policy;
    if (mode.askOnError || !fileSystem.filesOnAnyThread()) return policy;
    // A verified copy waits for the drive twice, while it is written out and
    // while it is read back: more threads keep the drive busy meanwhile,
    // however few processors there are.
    if (mode.verify) {
        policy.workers = kVerifyingWorkers;
        return policy;
    }
    // One thread a processor, the run's own included: the copies are the
    // kernel's work, and more threads than processors only wait for each other.
    const unsigned processors = std::thread::hardware_concurrency();
    policy.workers = std::clamp(processors, 2U, 4U) - 1;
    return policy;
}

}  // namespace halvaro::run
