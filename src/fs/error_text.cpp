/*
 * Cuts from the back, one character at a time: "Denied. \r\n" becomes "Denied".
 */
#include "fs/error_text.h"

#include "fs/path_style.h"

namespace halvaro::fs {

std::string trimmedErrorText(std::string text) {
    while (!text.empty() && (isBlankOrControl(text.back()) || text.back() == '.')) text.pop_back();
    return text;
}

}  // namespace halvaro::fs
