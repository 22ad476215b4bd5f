#pragma once

#include <functional>

namespace halvaro::test {

// Runs `body` in a child process that has lost the rights to read and write
// files regardless of their permission bits (root's CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), so a check sees the permissions an ordinary user
// sees. Returns `body`'s result (0..254), or -1 when the child failed or
// could not drop the rights.
int runWithoutAccessOverride(const std::function<int()>& body);

}  // namespace halvaro::test
