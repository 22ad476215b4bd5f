#pragma once

#include <string_view>

#include "fs/error.h"
#include "fs/path_style.h"

namespace halvaro::fs {

// Why FAT and exFAT cannot hold the file or folder name `name` (UTF-8, one
// path component): kNameHasForbiddenCharacter for : * ? " < > | \ or a
// control character, kNameEndsWithDotOrBlank, kNameTooLongForTarget beyond
// 255 UTF-16 units. Success when they can; names are never changed to fit.
Error fatNameProblem(std::string_view name);

// The first problem of any component of `relativePath` (in `style`),
// success when there is none.
Error fatPathProblem(std::string_view relativePath, PathStyle style);

}  // namespace halvaro::fs
