#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvaro::fs {

// File-name masks matched the way the Windows folder search matches its
// pattern: "*" stands for any run of characters (also none), "?" for exactly
// one character, and letter case is ignored for every letter (Ä matches ä).
// A mask ending in ".*" also matches names without that extension, so "*.*"
// matches every name and "brief.*" matches "brief". An empty mask matches
// nothing. Names need not be valid UTF-8: bytes that are not part of a
// character compare exactly. There are no short 8.3 names to match.
class MaskSet {
public:
    explicit MaskSet(const std::vector<std::string>& masks);

    // True when `name` matches at least one of the masks.
    bool matchesAny(std::string_view name) const;

    bool empty() const { return m_masks.empty(); }

private:
    using Units = std::vector<std::int32_t>;
    struct Mask {
        Units units;
        bool extensionOptional = false;  // ends in ".*" after something
    };
    std::vector<Mask> m_masks;
};

// Whether `name` matches the single mask `mask` (see MaskSet).
bool matchesMask(std::string_view name, std::string_view mask);

}  // namespace halvaro::fs
