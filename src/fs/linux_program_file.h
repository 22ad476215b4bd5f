#pragma once

#include <string>

namespace halvaro::fs {

// The running program file as the kernel knows it (/proc/self/exe): links
// resolved, whatever link started it. Empty when it cannot be read.
std::string linuxProgramFile();

}  // namespace halvaro::fs
