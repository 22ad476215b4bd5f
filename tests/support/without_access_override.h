#pragma once

#include <functional>
#include <initializer_list>

namespace halvaro::test {

// True when this process runs as root, which loop devices, mounts and other
// users' files need.
bool runsAsRoot();

// Runs `body` in a child process without the given capabilities (numbers
// from <linux/capability.h>) and returns `body`'s result (0..254), or -1
// when the child failed or could not drop them.
int runWithoutCapabilities(std::initializer_list<int> capabilities,
                           const std::function<int()>& body);

// Runs `body` in a child process that has lost the rights to read and write
// files regardless of their permission bits (root's CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), so a check sees the permissions an ordinary user
// sees. Returns as runWithoutCapabilities.
int runWithoutAccessOverride(const std::function<int()>& body);

}  // namespace halvaro::test
