/*
 * Keeps the texts of lines one after another in blocks and finds them through small records in
 * m_lines. Text goes only into the last block; store packs that block just before it opens the
 * next, so a packed block is never written to again. Reads of packed blocks go through bytesOf and
 * share one buffer, m_unpacked, which m_unpackedBlock must describe at any time.
 */
#include "run/log_lines.h"

#include <algorithm>
#include <cstring>
#include <lz4.h>
#include <stdexcept>
#include <utility>

namespace halvaro::run {

namespace {

// The size of a block of texts: unpacked in a blink to be read, and large
// enough to pack well.
constexpr std::size_t kBlockSize = std::size_t{256} << 10;
// Blocks are packed only in a store of more than this many: a log handed on
// as it is written (halvaro-batch) or a short one is never packed.
constexpr std::size_t kUnpackedBlocks = 8;

// A bit of its own tells black from no colour, as both have zeros in the colour bits.
constexpr std::uint32_t kHasColor = std::uint32_t{1} << 31;
constexpr int kStylesShift = 24;

// Bits 24 to 30 hold the styles and the lower three bytes red, green and blue. Bold in pure red
// gives 0x81FF0000. The mask keeps styles out of the colour flag.
std::uint32_t packed(const LineFormat& format) {
    std::uint32_t bits = (format.styles & 0x7FU) << kStylesShift;
    if (format.color) {
        bits |= kHasColor | (std::uint32_t{format.color->red} << 16) |
                (std::uint32_t{format.color->green} << 8) | format.color->blue;
    }
    return bits;
}

LineFormat unpacked(std::uint32_t bits) {
    LineFormat format;
    format.styles = (bits >> kStylesShift) & 0x7FU;
    if ((bits & kHasColor) != 0) {
        format.color = Rgb{static_cast<std::uint8_t>(bits >> 16),
                           static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    }
    return format;
}

}  // namespace

LogLines::LogLines(std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) push_back(text);
}

LogLines::~LogLines() = default;

// Adds line by line instead of copying blocks, so texts whose lines were popped are left behind.
LogLines::LogLines(const LogLines& other) {
    for (std::size_t i = 0; i < other.size(); ++i) push_back(other[i], other.format(i));
}

LogLines& LogLines::operator=(const LogLines& other) {
    // The copy is complete before anything here is replaced: if it throws, this store keeps its
    // lines.
    if (this != &other) *this = LogLines(other);
    return *this;
}

LogLines::LogLines(LogLines&& other) noexcept { *this = std::move(other); }

LogLines& LogLines::operator=(LogLines&& other) noexcept {
    if (this == &other) return *this;
    m_blocks = std::move(other.m_blocks);
    m_lines = std::move(other.m_lines);
    other.m_blocks.clear();
    other.m_lines.clear();
    // Buffer, capacity and block number move together; a number left behind would claim an
    // unpacked block where no buffer is.
    m_unpacked = std::exchange(other.m_unpacked, nullptr);
    m_unpackedCapacity = std::exchange(other.m_unpackedCapacity, 0);
    m_unpackedBlock = std::exchange(other.m_unpackedBlock, UINT32_MAX);
    return *this;
}

// `text` must not be a view into this store: packing frees the bytes of the last block before the
// text is copied.
LogLines::Line LogLines::store(std::string_view text, LineFormat format) {
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < text.size()) {
        packLastBlock();
        // A line longer than a block has a block of its own.
        const std::size_t capacity = std::max(kBlockSize, text.size());
        m_blocks.push_back(Block{std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
    }
    Block& block = m_blocks.back();
    // An empty view may have a null pointer, which memcpy must not get even for zero bytes.
    if (!text.empty()) std::memcpy(block.bytes.get() + block.used, text.data(), text.size());
    const Line line{static_cast<std::uint32_t>(m_blocks.size() - 1),
                    static_cast<std::uint32_t>(block.used), static_cast<std::uint32_t>(text.size()),
                    packed(format)};
    block.used += text.size();
    return line;
}

void LogLines::push_back(std::string_view text, LineFormat format) {
    m_lines.push_back(store(text, format));
}

// Only the record goes to the front; the text is appended to the last block like any other. The
// order of texts in the blocks is therefore not that of the lines.
void LogLines::push_front(std::string_view text, LineFormat format) {
    m_lines.push_front(store(text, format));
}

void LogLines::pop_back() { m_lines.pop_back(); }

void LogLines::clear() {
    m_lines.clear();
    m_blocks.clear();
    // Block numbers start again at 0, so a remembered number would pass old bytes off as a new
    // block's. The buffer itself stays for reuse.
    m_unpackedBlock = UINT32_MAX;
}

void LogLines::packLastBlock() {
    // Called before the next block is added: the eighth block is the first to be packed, and the
    // seven before it stay as written.
    if (m_blocks.size() < kUnpackedBlocks) return;
    Block& block = m_blocks.back();
    if (block.packedSize != 0 || block.used == 0) return;
    const int bound = LZ4_compressBound(static_cast<int>(block.used));
    const auto packed = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(bound));
    const int size =
        LZ4_compress_default(block.bytes.get(), packed.get(), static_cast<int>(block.used), bound);
    if (size <= 0) return;  // kept as it is
    // Copied into a buffer of the exact size, since the bound is the worst case. `used` keeps the
    // unpacked size, which bytesOf needs.
    block.bytes = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
    std::memcpy(block.bytes.get(), packed.get(), static_cast<std::size_t>(size));
    block.packedSize = static_cast<std::size_t>(size);
}

const char* LogLines::bytesOf(std::uint32_t index) const {
    const Block& block = m_blocks[index];
    if (block.packedSize == 0) return block.bytes.get();
    if (m_unpackedBlock != index) {
        if (m_unpackedCapacity < block.used) {
            m_unpacked = std::make_unique_for_overwrite<char[]>(block.used);
            m_unpackedCapacity = block.used;
        }
        const int size =
            LZ4_decompress_safe(block.bytes.get(), m_unpacked.get(),
                                static_cast<int>(block.packedSize), static_cast<int>(block.used));
        if (size != static_cast<int>(block.used)) {
            // The buffer has been overwritten by now, so it no longer holds the block it held
            // before either.
            m_unpackedBlock = UINT32_MAX;
            throw std::runtime_error("Ein Block des Protokolls im Speicher ist beschädigt");
        }
        m_unpackedBlock = index;
    }
    return m_unpacked.get();
}

std::string_view LogLines::operator[](std::size_t index) const {
    const Line& line = m_lines[index];
    return {bytesOf(line.block) + line.offset, line.size};
}

LineFormat LogLines::format(std::size_t index) const { return unpacked(m_lines[index].format); }

void LogLines::setFormat(std::size_t index, LineFormat format) {
    // The format lives in the record, so a change never touches a packed block.
    m_lines[index].format = packed(format);
}

bool operator==(const LogLines& a, const LogLines& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Lines are compared, not blocks, as equal lines may be spread differently over them.
        if (a[i] != b[i] || a.m_lines[i].format != b.m_lines[i].format) return false;
    }
    return true;
}

}  // namespace halvaro::run
