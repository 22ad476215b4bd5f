#pragma once

#include <string>

namespace halvaro::fs {

// `text` without the blanks, line breaks, control characters and full stops
// that end a system message, in any mix.
std::string trimmedErrorText(std::string text);

}  // namespace halvaro::fs
