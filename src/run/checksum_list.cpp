/*
 * Turns a map of file names and checksums into text and back, and carries that text to and from
 * one file in a backup's folder. Parsing drops bad lines singly, while loading reports an error
 * when a text yields no entry at all, so a caller can tell a foreign file from an empty list.
 */
#include "run/checksum_list.h"

#include <memory>

namespace halvaro::run {

namespace {

// The hexadecimal checksum and two blanks before the name, as xxh128sum writes them.
constexpr std::size_t kHexSize = 32;
constexpr std::size_t kNameStart = kHexSize + 2;

constexpr std::size_t kReadPiece = std::size_t{1} << 16;

}  // namespace

ChecksumList ChecksumList::parse(std::string_view text) {
    ChecksumList list;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // On a last line without a break, `end` is npos: the line takes all that is left, and the
        // emptied text ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The name needs at least one character: a line of 34 characters is dropped, one of 35
        // gives a one-character name. The size test comes first and keeps the later substr calls
        // in range.
        if (line.size() <= kNameStart || line.substr(kHexSize, 2) != "  ") continue;
        if (const auto hash = fs::ContentHash::fromHex(line.substr(0, kHexSize))) {
            // A name listed twice keeps the checksum of its last line.
            list.m_entries[std::string(line.substr(kNameStart))] = *hash;
        }
    }
    return list;
}

std::string ChecksumList::text() const {
    std::string text;
    for (const auto& [name, hash] : m_entries) text += hash.hex() + "  " + name + "\n";
    return text;
}

bool ChecksumList::set(const std::string& name, const fs::ContentHash& hash) {
    // An empty name would give a line of 34 characters, which parse drops.
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos) return false;
    m_entries[name] = hash;
    return true;
}

fs::Error loadChecksumList(fs::TargetRoot& root, const std::string& folder, bool fromDrive,
                           ChecksumList& out) {
    out = {};
    std::unique_ptr<fs::SourceFile> file;
    bool pastCache = false;
    if (const fs::Error error =
            root.openFile(folder + kChecksumListName, fromDrive, file, pastCache);
        error.failed()) {
        return error;
    }
    std::string text;
    for (;;) {
        const std::size_t at = text.size();
        // Grows by a whole piece, then is cut back to the bytes read, so short reads leave no gap;
        // a read of zero bytes is the end.
        text.resize(at + kReadPiece);
        std::size_t got = 0;
        if (const fs::Error error = file->read(text.data() + at, kReadPiece, got); error.failed()) {
            return error;
        }
        text.resize(at + got);
        if (got == 0) break;
    }
    out = ChecksumList::parse(text);
    // A file of the user's that happens to bear the name must never be written over.
    if (out.empty() && !text.empty()) return fs::kNotAChecksumList;
    return {};
}

fs::Error saveChecksumList(fs::TargetRoot& root, const std::string& folder,
                           const ChecksumList& list) {
    std::unique_ptr<fs::NewFile> file;
    if (const fs::Error error = root.createNewFile(folder, file); error.failed()) return error;
    const std::string text = list.text();
    if (const fs::Error error = file->write(text.data(), text.size()); error.failed()) {
        return error;
    }
    if (const fs::Error error = file->flush(); error.failed()) return error;
    return file->publish(kChecksumListName, true);
}

}  // namespace halvaro::run
