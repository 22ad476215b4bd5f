#pragma once

#include <string>
#include <string_view>

namespace halvaro::fs {

// The program's own hidden temporary files: ".halvaro-<process>-<number>.tmp".

// The name of temporary file `number` of process `process`.
std::string ownTemporaryName(long process, unsigned number);

// True when `name` is one of the program's own temporary files; `process`
// receives the process that made it.
bool isOwnTemporaryName(std::string_view name, long* process = nullptr);

}  // namespace halvaro::fs
