#pragma once

#include <string>
#include <string_view>

namespace halvaro::fs {

// `text` (UTF-8) with letter case folded, so that two names a case-folding
// file system takes for one ("Brief.DOC", "brief.doc") give the same text.
// Bytes that are not UTF-8 stay as they are.
std::string foldCase(std::string_view text);

}  // namespace halvaro::fs
