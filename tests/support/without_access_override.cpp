/*
 * Forks a child that gives up chosen capabilities before running the callback, so the calling
 * process keeps its own; the result comes back as the child's exit status.
 */
#include "support/without_access_override.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvaro::test {

namespace {

// Exit status reserved for a failed drop; a body returning 255 is therefore reported as -1 too.
constexpr int kCannotDrop = 255;

bool dropCapabilities(std::initializer_list<int> capabilities) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int capability : capabilities) {
        // Capability 33, for example, is bit 1 of data[1].
        const __u32 bit = 1u << (capability % 32);
        auto& set = data[capability / 32];
        set.effective &= ~bit;
        // Clearing permitted as well keeps the body from raising the capability again.
        set.permitted &= ~bit;
        set.inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

bool runsAsRoot() { return ::geteuid() == 0; }

int runWithoutCapabilities(std::initializer_list<int> capabilities,
                           const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // _exit skips the atexit handlers and stdio buffers inherited from the parent.
        if (!dropCapabilities(capabilities)) ::_exit(kCannotDrop);
        ::_exit(body() & 0xff);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == kCannotDrop ? -1 : WEXITSTATUS(status);
}

int runWithoutAccessOverride(const std::function<int()>& body) {
    return runWithoutCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}, body);
}

}  // namespace halvaro::test
