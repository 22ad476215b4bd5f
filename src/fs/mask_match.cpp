/*
 * Turns names and masks into vectors of 32-bit units and compares those, so a question mark takes
 * one code point whatever its length in bytes. The constructor folds the masks once; matchesAny
 * folds the name once and tries the masks in order until one fits. Both sides must pass through
 * foldedUnits, because matchUnits compares units for plain equality.
 */
#include "fs/mask_match.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

namespace halvaro::fs {

namespace {

// One character of a name or mask: a case-folded code point, or a byte that
// is not part of a valid UTF-8 sequence, kept apart above the code points.
using Unit = std::int32_t;
// One past the last code point: a stray byte 0xFF becomes 0x1100FF, which no folded character can
// equal.
constexpr Unit kRawByteBase = 0x110000;
constexpr Unit kStar = '*';
constexpr Unit kQuestion = '?';
constexpr Unit kDot = '.';

std::vector<Unit> foldedUnits(std::string_view text) {
    std::vector<Unit> units;
    units.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        if (bytes[i] < 0x80) {
            const Unit c = bytes[i++];
            units.push_back(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            continue;
        }
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            // Keep every byte of the broken sequence on its own.
            for (std::int32_t k = start; k < i; ++k) units.push_back(kRawByteBase + bytes[k]);
        } else {
            // Simple folding gives one code point for one, so the count that "?" relies on stays
            // the same.
            units.push_back(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        }
    }
    return units;
}

// Wildcard match that backtracks only to the last star: never exponential.
bool matchUnits(const std::vector<Unit>& name, const std::vector<Unit>& mask,
                std::size_t maskSize) {
    std::size_t n = 0;
    std::size_t m = 0;
    // The value maskSize means that no star has been met yet.
    std::size_t starMask = maskSize;
    std::size_t starName = 0;
    while (n < name.size()) {
        // Tested before equality, or a star within the name would use up the mask's star as a
        // literal.
        if (m < maskSize && mask[m] == kStar) {
            starMask = m++;
            starName = n;
        } else if (m < maskSize && (mask[m] == kQuestion || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starMask != maskSize) {
            // The last star takes one more unit: "*ab" on "aab" fails at the second "a", then
            // restarts there with n = 1 and matches.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < maskSize && mask[m] == kStar) ++m;
    return m == maskSize;
}

}  // namespace

MaskSet::MaskSet(const std::vector<std::string>& masks) {
    for (const auto& text : masks) {
        if (text.empty()) continue;
        Mask mask{foldedUnits(text)};
        const std::size_t size = mask.units.size();
        mask.extensionOptional =
            size > 2 && mask.units[size - 2] == kDot && mask.units[size - 1] == kStar;
        m_masks.push_back(std::move(mask));
    }
}

bool MaskSet::matchesAny(std::string_view name) const {
    if (m_masks.empty()) return false;
    const auto units = foldedUnits(name);
    for (const auto& mask : m_masks) {
        if (matchUnits(units, mask.units, mask.units.size())) return true;
        // "brief.*" is tried again as its first five units, "brief".
        if (mask.extensionOptional && matchUnits(units, mask.units, mask.units.size() - 2)) {
            return true;
        }
    }
    return false;
}

bool matchesMask(std::string_view name, std::string_view mask) {
    return MaskSet({std::string(mask)}).matchesAny(name);
}

}  // namespace halvaro::fs
