/*
 * Turns a status log into one RTF string in two passes over its lines. The first gathers the
 * distinct colours, because the colour table stands in the header, ahead of the text that refers
 * to it by index. The second writes each line's formatting and then its escaped text. Escaping
 * decodes the UTF-8 one character at a time, so line text reaches the output as ASCII only, and
 * malformed bytes become replacement characters instead of ending the export.
 */
#include "run/rtf_writer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace halvaro::run {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one UTF-8 character at `pos` and advances past it; a byte that does
// not start a valid sequence yields U+FFFD and advances by one.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    // `pos` must be below text.size(). The bytes C3 A4 give 3 << 6 | 0x24 = 0xE4 and move `pos` on
    // by two.
    const auto lead = static_cast<unsigned char>(text[pos]);
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacementCharacter;
    }
    if (pos + static_cast<std::size_t>(length) > text.size()) {
        ++pos;
        return kReplacementCharacter;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        // Only the lead byte is consumed, so the byte that broke the sequence is decoded again on
        // its own: E2 41 yields U+FFFD and then 'A'.
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacementCharacter;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // `minimum` rejects overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes must
    // reach. Surrogate values are refused too, as they are not characters in UTF-8.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kReplacementCharacter;
    }
    pos += static_cast<std::size_t>(length);
    return value;
}

// \uN takes a signed 16-bit number, followed by the one fallback character
// (\uc1) that readers without Unicode show: '?', written as \'3f so that no
// reader can take the letters after it for part of the control word.
void appendUnicodeEscape(std::string& out, std::uint16_t unit) {
    out += "\\u";
    // Units from 0x8000 up come out negative: 0xFFFD is written as -3.
    out += std::to_string(static_cast<std::int16_t>(unit));
    out += "\\'3f";
}

void appendEscaped(std::string& out, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decodeUtf8(text, pos);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c > 0xFFFF) {
            // Beyond 16 bits a character needs a surrogate pair: U+1F600 gives v = 0xF600 and the
            // units 0xD83D and 0xDE00, written as -10179 and -8704.
            const char32_t v = c - 0x10000;
            appendUnicodeEscape(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            appendUnicodeEscape(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            appendUnicodeEscape(out, static_cast<std::uint16_t>(c));
        }
    }
}

}  // namespace

std::string toRtf(const StatusLog& log) {
    // Colour table: index 0 is the automatic (window-text) colour.
    std::vector<Rgb> colors;
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        const std::optional<Rgb> color = log.lines.format(i).color;
        if (color && std::find(colors.begin(), colors.end(), *color) == colors.end()) {
            colors.push_back(*color);
        }
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\\deftab" +
                      std::to_string(kStatusTabStopTwips) + "{\\fonttbl{\\f0\\fswiss\\fcharset0 ";
    out += kStatusFontName;
    out += "{\\*\\falt DejaVu Sans};}}\n{\\colortbl ;";
    for (const Rgb& c : colors) {
        out += "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) + "\\blue" +
               std::to_string(c.blue) + ';';
    }
    // \fs counts half-points, so 8 points are written as 16.
    out += "}\n\\pard\\plain\\f0\\fs" + std::to_string(kStatusFontPoints * 2) + '\n';
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        const LineFormat line = log.lines.format(i);
        // The first pass collected the colour of every line, so the search finds it; the 1 added
        // skips the automatic entry at index 0.
        const std::size_t colorIndex =
            line.color
                ? static_cast<std::size_t>(std::find(colors.begin(), colors.end(), *line.color) -
                                           colors.begin()) +
                      1
                : 0;
        out += "\\cf" + std::to_string(colorIndex);
        // Character formatting carries over past \par, so each line switches every style on or
        // off; otherwise bold would run on into the lines below.
        out += (line.styles & kBold) ? "\\b" : "\\b0";
        out += (line.styles & kItalic) ? "\\i" : "\\i0";
        out += (line.styles & kUnderline) ? "\\ul" : "\\ulnone";
        out += (line.styles & kStrikeOut) ? "\\strike" : "\\strike0";
        // Ends the last control word and is not shown. Without it a line starting with a digit
        // would be read as the number of \strike.
        out += ' ';
        appendEscaped(out, log.lines[i]);
        // \par separates lines, so none follows the last one, where it would add an empty
        // paragraph.
        if (i + 1 < log.lines.size()) {
            out += "\\par";
        }
        out += '\n';
    }
    out += "}\n";
    return out;
}

}  // namespace halvaro::run
