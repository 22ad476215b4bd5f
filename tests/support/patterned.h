#pragma once

#include <cstddef>
#include <string>

namespace halvaro::test {

// Text that tells every position apart, so a shifted or patched copy shows.
inline std::string patterned(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return text;
}

}  // namespace halvaro::test
