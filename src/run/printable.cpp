/*
 * Copies the text byte by byte and replaces control characters; the bytes of other UTF-8
 * characters pass unchanged.
 */
#include "run/printable.h"

#include <cstdio>

namespace halvaro::run {

std::string printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // Unsigned, because where char is signed the bytes from 0x80 up would be negative and fail
        // the test against 0x20.
        const auto byte = static_cast<unsigned char>(c);
        // U+0080..U+009F in UTF-8: C1 controls, which terminals obey as well (CSI).
        if (byte == 0xC2 && at + 1 < text.size() &&
            static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[++at]));
            shown += escape;
        } else if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        }
    }
    return shown;
}

}  // namespace halvaro::run
