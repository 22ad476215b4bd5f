#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace halvaro::run {

// A text colour.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Font styles of a line, combinable with |.
enum FontStyle : unsigned {
    kRegular = 0,
    kBold = 1,
    kItalic = 2,
    kUnderline = 4,
    kStrikeOut = 8,
};
using FontStyles = unsigned;

// How a line shows: its colour (none: the window-text colour) and font styles.
struct LineFormat {
    std::optional<Rgb> color;
    FontStyles styles = kRegular;
    friend bool operator==(const LineFormat&, const LineFormat&) = default;
};

// Lines of text, each with its format, kept compactly for a log of a million
// lines: the texts one after another in blocks, and a small record a line (16
// bytes) beside them. Once the store is large, each block that is full is
// packed (LZ4; the lines of a log are alike and pack to a third or less) and
// unpacked again to be read. Adding a line at either end takes constant time.
// A line is read as a view into the store: valid until a line of another
// block is read, a line is added, or the store is cleared or goes; reading is
// for one thread at a time.
class LogLines {
public:
    // Walks the lines' texts in order.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const LogLines* lines, std::size_t index) : m_lines(lines), m_index(index) {}
        std::string_view operator*() const { return (*m_lines)[m_index]; }
        std::string_view operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() { return ++m_index, *this; }
        const_iterator operator++(int) { return {m_lines, m_index++}; }
        const_iterator& operator--() { return --m_index, *this; }
        const_iterator operator--(int) { return {m_lines, m_index--}; }
        const_iterator& operator+=(difference_type n) {
            m_index = static_cast<std::size_t>(static_cast<difference_type>(m_index) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.m_index) -
                   static_cast<difference_type>(b.m_index);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.m_index == b.m_index;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.m_index <=> b.m_index;
        }

    private:
        const LogLines* m_lines = nullptr;
        std::size_t m_index = 0;
    };
    using value_type = std::string_view;
    using iterator = const_iterator;
    using size_type = std::size_t;

    LogLines() = default;
    LogLines(std::initializer_list<std::string_view> texts);
    LogLines(const LogLines& other);
    LogLines& operator=(const LogLines& other);
    // A store moved from is empty.
    LogLines(LogLines&& other) noexcept;
    LogLines& operator=(LogLines&& other) noexcept;
    ~LogLines();

    // Adds a line with `format` after the last, or before the first.
    void push_back(std::string_view text, LineFormat format = {});
    void push_front(std::string_view text, LineFormat format = {});
    // Takes the last line away; its text stays in the store until it is cleared.
    void pop_back();
    void clear();

    std::size_t size() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    // The text of line `index`.
    std::string_view operator[](std::size_t index) const;
    // The length of line `index`'s text in bytes, without reading it.
    std::size_t length(std::size_t index) const { return m_lines[index].size; }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    LineFormat format(std::size_t index) const;
    void setFormat(std::size_t index, LineFormat format);

    // Equal texts and formats, line by line.
    friend bool operator==(const LogLines& a, const LogLines& b);

private:
    // Where a line's text stands, and its format packed (colour, styles).
    struct Line {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        std::uint32_t format = 0;
    };
    // The texts of a block: as written while it is open, packed once full.
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t used = 0;
        std::size_t packedSize = 0;  // 0 while not packed
    };

    Line store(std::string_view text, LineFormat format);
    // Packs the last block, when the store is large enough for it to pay.
    void packLastBlock();
    // The bytes of block `index`, unpacked when packed (into the one block kept unpacked).
    const char* bytesOf(std::uint32_t index) const;

    std::vector<Block> m_blocks;
    std::deque<Line> m_lines;
    // The packed block read last, unpacked.
    mutable std::unique_ptr<char[]> m_unpacked;
    mutable std::size_t m_unpackedCapacity = 0;
    mutable std::uint32_t m_unpackedBlock = UINT32_MAX;
};

}  // namespace halvaro::run
