#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace halvaro::fs {

// The XXH3-128 checksum of a file's content, the one xxh128sum prints.
struct ContentHash {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    friend bool operator==(const ContentHash&, const ContentHash&) = default;

    // 32 lowercase hexadecimal digits, the high half first, as xxh128sum writes it.
    std::string hex() const;
    // The checksum that `hex` writes; none unless it is 32 hexadecimal digits.
    static std::optional<ContentHash> fromHex(std::string_view hex);
};

// Takes a file's bytes piece by piece and gives their checksum.
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    // Takes the next `size` bytes.
    void add(const char* data, std::size_t size);
    // The checksum of every byte taken so far.
    ContentHash result() const;

private:
    struct State;
    struct Free {
        void operator()(State* state) const;
    };
    std::unique_ptr<State, Free> m_state;
};

}  // namespace halvaro::fs
