#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "fs/path_style.h"

namespace halvaro::fs {

// The drawn width of a text, in pixels (the window passes its font metrics).
using TextWidth = std::function<int(std::string_view)>;

// `Filename` shortened for display until `width` of it is at most `MaxLen`:
// leading folders give way to "...\" (Posix: ".../") one at a time, then the
// drive (Windows), then the rest of the folder part. The name part is never
// shortened, so a result may still be wider than `MaxLen`. A path that begins
// with a separator (a network path, or an absolute Posix path) keeps one
// leading separator until only "..." and the name are left.
std::string MinimizeName(std::string_view Filename, const TextWidth& width, int MaxLen,
                         PathStyle style);

}  // namespace halvaro::fs
