/*
 * Folds text one code point at a time with ICU's simple folding, which maps each to exactly one
 * other: "ß" stays "ß" and does not become "ss".
 */
#include "fs/case_fold.h"

#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace halvaro::fs {

std::string foldCase(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT has already moved i past the malformed bytes, so the range from start to i is
        // copied unchanged and differing invalid names stay different.
        if (c < 0) {
            folded.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            continue;
        }
        char buffer[U8_MAX_LENGTH];
        std::int32_t written = 0;
        UBool failed = false;
        U8_APPEND(buffer, written, U8_MAX_LENGTH, u_foldCase(c, U_FOLD_CASE_DEFAULT), failed);
        // A folded code point always fits the buffer.
        static_cast<void>(failed);
        folded.append(buffer, static_cast<std::size_t>(written));
    }
    return folded;
}

}  // namespace halvaro::fs
