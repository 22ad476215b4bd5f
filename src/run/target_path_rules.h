#pragma once

#include <string>
#include <string_view>

#include "fs/path_style.h"

namespace halvaro::run {

// The text rules that turn a source path into its place below the target.
// All tests are exact and case-sensitive.

// `path` without its drive or network prefix. Windows: without its first
// three characters when it contains ":\", else without its first two when it
// contains "\\", else unchanged. Posix: without a leading "/".
std::string_view withoutPathPrefix(std::string_view path, fs::PathStyle style);

// The text a root cuts: the root stripped of blanks and control characters
// at both ends, then without its drive or network prefix. Empty: no cut.
std::string rootCutText(std::string_view root, fs::PathStyle style);

// The part of source folder `sourceDir` that is rebuilt below the target:
// without its drive or network prefix, the first occurrence of `cutText`
// removed, and "." and ".." components resolved inside it, so that it can
// never climb above the target folder.
std::string mirroredPart(std::string_view sourceDir, std::string_view cutText, fs::PathStyle style);

// Collapses doubled separators. Windows: a text beginning with "\\" keeps
// one doubled separator in front (a network path); every other "\\" becomes
// one backslash, in one pass from the left. Posix: every run of "/" becomes one.
std::string collapseDoubledSeparators(std::string_view text, fs::PathStyle style);

// The target directory of `sourceFile` (ending in a separator): `Save_Path`
// followed by the mirrored part of the file's folder, cut by `root`, with
// doubled separators collapsed. The cut never touches `Save_Path`.
std::string targetDirectoryFor(std::string_view Save_Path, std::string_view sourceFile,
                               std::string_view root, fs::PathStyle style);

}  // namespace halvaro::run
