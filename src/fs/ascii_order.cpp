#include "fs/ascii_order.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

namespace halvaro::fs {

namespace {

bool isPrintableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

AsciiOrder::AsciiOrder(const std::function<int(std::string_view, std::string_view)>& compare) {
    std::array<char, kLast - kFirst + 1> characters{};
    std::iota(characters.begin(), characters.end(), static_cast<char>(kFirst));
    const auto text = [](const char& c) { return std::string_view(&c, 1); };
    std::stable_sort(characters.begin(), characters.end(),
                     [&](const char& a, const char& b) { return compare(text(a), text(b)) < 0; });
    std::uint8_t rank = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i > 0 && compare(text(characters[i - 1]), text(characters[i])) != 0) ++rank;
        m_rank[static_cast<unsigned char>(characters[i]) - kFirst] = rank;
    }
}

std::size_t sharedLength(std::string_view a, std::string_view b) {
    // Eight bytes at a time: paths share long beginnings.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t length = 0;
    while (length + 8 <= common) {
        std::uint64_t wordA = 0;
        std::uint64_t wordB = 0;
        std::memcpy(&wordA, a.data() + length, 8);
        std::memcpy(&wordB, b.data() + length, 8);
        if (wordA != wordB) break;
        length += 8;
    }
    while (length < common && a[length] == b[length]) ++length;
    return length;
}

std::optional<int> AsciiOrder::compare(std::string_view a, std::string_view b) const {
    return compare(a, b, false);
}

std::optional<int> AsciiOrder::compareWithin(std::string_view a, std::string_view b) const {
    return compare(a, b, true);
}

std::optional<int> AsciiOrder::compare(std::string_view a, std::string_view b, bool within) const {
    std::size_t start = sharedLength(a, b);
    // The rest begins at a whole character, not inside a multi-byte one; the
    // bytes before `start` are the same in both texts.
    const auto inside = [&start](std::string_view text) {
        return start < text.size() && isContinuationByte(static_cast<unsigned char>(text[start]));
    };
    while (start > 0 && (inside(a) || inside(b))) --start;
    // After an ASCII character (or at the start) no contraction reaches into the rest.
    if (start > 0 && !isPrintableAscii(static_cast<unsigned char>(a[start - 1]))) {
        return std::nullopt;
    }
    const auto asciiOrEnd = [](std::string_view text, std::size_t at) {
        return at >= text.size() || isPrintableAscii(static_cast<unsigned char>(text[at]));
    };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = start; i < common; ++i) {
        const auto charA = static_cast<unsigned char>(a[i]);
        const auto charB = static_cast<unsigned char>(b[i]);
        if (!isPrintableAscii(charA) || !isPrintableAscii(charB)) return std::nullopt;
        const int rankA = m_rank[charA - kFirst];
        const int rankB = m_rank[charB - kFirst];
        if (rankA == rankB) continue;
        // Decided here, unless what follows joins with this character ("l·", an accent).
        if (within && i + 1 >= common) return std::nullopt;
        if (!asciiOrEnd(a, i + 1) || !asciiOrEnd(b, i + 1)) return std::nullopt;
        return rankA < rankB ? -1 : 1;
    }
    if (within) return std::nullopt;
    // One begins the other: every ASCII character weighs something, so the
    // longer sorts after, where its rest is ASCII alone.
    const std::string_view longer = a.size() < b.size() ? b : a;
    for (std::size_t i = common; i < longer.size(); ++i) {
        if (!isPrintableAscii(static_cast<unsigned char>(longer[i]))) return std::nullopt;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace halvaro::fs
