/*
 * Feeds bytes to an XXH3 128-bit state and turns the two 64-bit halves of its digest into text and
 * back. The state is reset only in the constructor, so one hasher serves one content.
 */
#include "fs/content_hash.h"

#include <charconv>
#include <new>
#include <utility>

// The library's functions inline where they are used: the copy hashes every byte it writes.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace halvaro::fs {

struct ContentHasher::State {
    XXH3_state_t xxh;
};

// The cast back holds because xxh is the first member of State.
void ContentHasher::Free::operator()(State* state) const {
    XXH3_freeState(reinterpret_cast<XXH3_state_t*>(state));
}

ContentHasher::ContentHasher()
    // The library allocates its state with the alignment it needs.
    : m_state(reinterpret_cast<State*>(XXH3_createState())) {
    // On a throw m_state is already built, so its deleter still frees an allocated state.
    if (!m_state || XXH3_128bits_reset(&m_state->xxh) != XXH_OK) throw std::bad_alloc();
}

ContentHasher::~ContentHasher() = default;

void ContentHasher::add(const char* data, std::size_t size) {
    if (size > 0) XXH3_128bits_update(&m_state->xxh, data, size);
}

ContentHash ContentHasher::result() const {
    const XXH128_hash_t hash = XXH3_128bits_digest(&m_state->xxh);
    return {hash.high64, hash.low64};
}

std::string ContentHash::hex() const {
    std::string text(32, '0');
    for (const auto& [half, at] : {std::pair{high, 0}, std::pair{low, 16}}) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, half, 16).ptr;
        const auto length = static_cast<std::size_t>(end - digits);
        // to_chars writes no leading zeros, so the digits go to the right end of their half: 0x1f
        // in `low` starts at 16 + 16 - 2 = 30.
        text.replace(static_cast<std::size_t>(at) + 16 - length, length, digits, length);
    }
    return text;
}

std::optional<ContentHash> ContentHash::fromHex(std::string_view hex) {
    if (hex.size() != 32) return std::nullopt;
    ContentHash hash;
    for (auto [half, at] : {std::pair{&hash.high, 0}, std::pair{&hash.low, 16}}) {
        const char* begin = hex.data() + at;
        const auto [end, error] = std::from_chars(begin, begin + 16, *half, 16);
        // from_chars stops at the first character that is no hexadecimal digit, which `end` shows.
        if (error != std::errc{} || end != begin + 16) return std::nullopt;
    }
    return hash;
}

}  // namespace halvaro::fs
