#include "fs/ascii_order.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

namespace halvaro::fs {

namespace {

bool isPrintableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Whether all eight bytes of `word` are printable ASCII: none below 0x20,
// none above 0x7E (exact bit tests for "some byte less than n" and "some
// byte greater than n", n below 128).
bool allPrintableAscii(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    const std::uint64_t below = (word - kOnes * 0x20) & ~word & kHighBits;
    const std::uint64_t above = ((word + kOnes * (127 - 0x7E)) | word) & kHighBits;
    return (below | above) == 0;
}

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
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t start = sharedLength(a, b);
    // The rest begins at a whole character, not inside a multi-byte one; the
    // bytes before `start` are the same in both texts.
    const auto inside = [start](std::string_view text) {
        return start < text.size() && isContinuationByte(static_cast<unsigned char>(text[start]));
    };
    while (start > 0 && (inside(a) || inside(b))) --start;
    // After an ASCII character (or at the start) no contraction reaches into the rest.
    if (start > 0 && !isPrintableAscii(static_cast<unsigned char>(a[start - 1]))) {
        return std::nullopt;
    }
    const auto printable = [start](std::string_view text) {
        std::size_t i = start;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, 8);
            if (!allPrintableAscii(word)) return false;
        }
        for (; i < text.size(); ++i) {
            if (!isPrintableAscii(static_cast<unsigned char>(text[i]))) return false;
        }
        return true;
    };
    if (!printable(a) || !printable(b)) return std::nullopt;
    for (std::size_t i = start; i < common; ++i) {
        const int rankA = m_rank[static_cast<unsigned char>(a[i]) - kFirst];
        const int rankB = m_rank[static_cast<unsigned char>(b[i]) - kFirst];
        if (rankA != rankB) return rankA < rankB ? -1 : 1;
    }
    // Every character weighs something: the longer text sorts after.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace halvaro::fs
