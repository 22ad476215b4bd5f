#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace halvaro::fs {

// How many bytes at the start `a` and `b` share.
std::size_t sharedLength(std::string_view a, std::string_view b);

// A shortcut for a collator whose order of printable ASCII characters is
// one weight each (no contractions, expansions or ignorable ones among
// them): two texts are compared from the character where they first differ,
// which must follow an ASCII character or the start, by the weights of the
// characters up to the first that weighs differently and the one after it,
// when these are printable ASCII in both (or one text ends).
// Most paths of one run differ only in such a rest, so the collator proper
// is asked rarely.
class AsciiOrder {
public:
    // Ranks the printable ASCII characters by `compare` (which compares two
    // texts of one character each and must ignore letter case).
    explicit AsciiOrder(const std::function<int(std::string_view, std::string_view)>& compare);

    // The order of `a` and `b` ignoring case as the collator would give it;
    // nothing when the shortcut does not apply.
    std::optional<int> compare(std::string_view a, std::string_view b) const;

    // The same, but only an order that whatever follows `a` and `b` keeps:
    // one decided before the last character of the shorter text.
    std::optional<int> compareWithin(std::string_view a, std::string_view b) const;

private:
    std::optional<int> compare(std::string_view a, std::string_view b, bool within) const;

    static constexpr int kFirst = 0x20;
    static constexpr int kLast = 0x7E;
    std::array<std::uint8_t, kLast - kFirst + 1> m_rank{};
};

}  // namespace halvaro::fs
