#pragma once

#include <cstddef>
#include <string_view>

namespace halvaro::batch {

// How many columns of a terminal character `code` takes: 0 for a combining
// mark or a format character, 2 for a wide one (CJK, most emoji), else 1.
// From a table of the program's own, so that it holds whatever the locale.
int columnWidth(char32_t code);

// Stands for a byte that begins no valid UTF-8 character.
inline constexpr char32_t kInvalidByte = 0xFFFFFFFF;

// Decodes the UTF-8 character at byte `at` of `text` into `code` and gives
// its length in bytes; a byte that begins no valid character gives
// kInvalidByte and length 1.
std::size_t nextCharacter(std::string_view text, std::size_t at, char32_t& code);

// The columns `text` (UTF-8; a file name may hold other bytes) takes on a
// terminal; each invalid byte counts one, as the terminal shows it as one sign.
std::size_t displayColumns(std::string_view text);

}  // namespace halvaro::batch
