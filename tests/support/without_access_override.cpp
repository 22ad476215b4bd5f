#include "support/without_access_override.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvaro::test {

namespace {

constexpr int kCannotDrop = 255;
constexpr __u32 kOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool dropAccessOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~kOverrideBits;
    data[0].permitted &= ~kOverrideBits;
    data[0].inheritable &= ~kOverrideBits;
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

int runWithoutAccessOverride(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (!dropAccessOverride()) ::_exit(kCannotDrop);
        ::_exit(body() & 0xff);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == kCannotDrop ? -1 : WEXITSTATUS(status);
}

}  // namespace halvaro::test
