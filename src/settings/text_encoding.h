#pragma once

#include <string>
#include <string_view>

namespace halvaro::settings {

// The byte-order mark that opens every settings file this program writes. It
// marks the file as UTF-8 whole, so bytes in it that are not valid UTF-8 (a
// Linux path may hold such bytes) are kept as they are on reading.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The text of a settings file's bytes as UTF-8, the byte-order mark removed:
// - UTF-16 (little or big endian) after its byte-order mark is converted; an
//   unpaired surrogate becomes U+FFFD, an odd last byte is dropped;
// - after a UTF-8 byte-order mark the bytes are taken as they are;
// - without a mark, each line that is valid UTF-8 is taken as it is, and each
//   line that is not is read as Windows-1252 (every byte 0x80..0xFF maps to a
//   character, the five bytes that Windows-1252 leaves free to U+0081 etc.).
std::string decodeSettingsText(std::string_view bytes);

// True when `text` is valid UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view text);

}  // namespace halvaro::settings
