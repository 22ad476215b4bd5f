/*
 * Turns the raw bytes of a settings file into UTF-8 text. decodeSettingsText looks at the
 * byte-order mark and picks a route: UTF-16 units are paired and converted, marked UTF-8 is copied
 * unchecked, and unmarked text is judged line by line with isValidUtf8. Both converting routes
 * build their output through appendUtf8. No route reports an error: input that cannot be decoded
 * as it stands is replaced, dropped or read as Windows-1252.
 */
#include "settings/text_encoding.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace halvaro::settings {

namespace {

// Does not check `c`: callers must pass no surrogate and nothing above 0x10FFFF. Example: 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string decodeUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    // Reads bytes i and i + 1, so both must exist. The casts to unsigned char keep bytes from 0x80
    // up from turning negative before the shift.
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    constexpr char32_t kReplacement = 0xFFFD;
    // Clearing the lowest bit rounds down to whole units: 3 bytes give end = 2.
    const std::size_t end = bytes.size() & ~std::size_t{1};
    for (std::size_t i = 0; i < end; i += 2) {
        const char32_t c = unit(i);
        // Both i and end are even, so i + 2 < end guarantees a complete second unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 2 < end) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
                // below skips the low half; without a match, the next unit is examined on its own.
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? kReplacement : c);
    }
    return out;
}

// Windows-1252 at 0x80..0x9F; the five free places keep their byte's code point.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80..0x9F the byte value already is the code point, so 0xE4 becomes C3 A4.
void appendCp1252(std::string& out, std::string_view line) {
    for (const char ch : line) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80 && byte <= 0x9F) {
            appendUtf8(out, kCp1252High[byte - 0x80]);
        } else {
            appendUtf8(out, byte);
        }
    }
}

std::string decodeLineByLine(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto newline = bytes.find('\n');
        // The newline belongs to its line, so it is copied along and length is at least 1, which
        // ends the loop.
        const auto length = newline == std::string_view::npos ? bytes.size() : newline + 1;
        const auto line = bytes.substr(0, length);
        if (isValidUtf8(line)) {
            out += line;
        } else {
            appendCp1252(out, line);
        }
        bytes.remove_prefix(length);
    }
    return out;
}

// substr shortens to what is there, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Length of the sequence, bits of the lead byte, smallest code point it may hold.
        const std::size_t length = (lead & 0xE0) == 0xC0   ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        // Continuation bytes (0x80..0xBF) and 0xF8..0xFF cannot lead a sequence.
        if (length == 0) return false;
        char32_t c = lead & (0x7F >> length);
        const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto follow = static_cast<unsigned char>(text[i + k]);
            if ((follow & 0xC0) != 0x80) return false;
            c = c << 6 | (follow & 0x3F);
        }
        // Rejects, for example, C0 80 (0, below 0x80), ED A0 80 (0xD800) and F4 90 80 80
        // (0x110000).
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string decodeSettingsText(std::string_view bytes) {
    if (startsWith(bytes, "\xFF\xFE")) return decodeUtf16(bytes.substr(2), false);
    if (startsWith(bytes, "\xFE\xFF")) return decodeUtf16(bytes.substr(2), true);
    if (startsWith(bytes, kUtf8Bom)) return std::string(bytes.substr(kUtf8Bom.size()));
    return decodeLineByLine(bytes);
}

}  // namespace halvaro::settings
