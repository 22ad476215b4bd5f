/*
 * Checks names against the limits of FAT and exFAT from the text alone; a path is cut at its
 * separators and its components are checked in order until one fails.
 */
#include "fs/fat_names.h"

#include <cstddef>

namespace halvaro::fs {

namespace {

constexpr std::string_view kForbidden = ":*?\"<>|\\";
constexpr std::size_t kMaxUtf16Units = 255;

// UTF-16 units of UTF-8 text: one per character, two beyond U+FFFF; a byte
// that is no part of a character counts as one.
std::size_t utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        // A four-byte character needs a surrogate pair: F0 9F 98 80 counts 2 for its first byte
        // and 0 for the rest.
        if (byte >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

Error fatNameProblem(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || kForbidden.find(c) != std::string_view::npos) {
            return kNameHasForbiddenCharacter;
        }
    }
    // "." and ".." are steps in a path, not stored names, so they pass.
    if (!name.empty() && (name.back() == '.' || name.back() == ' ') && name != "." &&
        name != "..") {
        return kNameEndsWithDotOrBlank;
    }
    if (utf16Units(name) > kMaxUtf16Units) return kNameTooLongForTarget;
    return {};
}

Error fatPathProblem(std::string_view relativePath, PathStyle style) {
    std::size_t begin = 0;
    // With <=, an empty path or a trailing separator gives one empty component, which passes.
    while (begin <= relativePath.size()) {
        std::size_t end = relativePath.find(separator(style), begin);
        if (end == std::string_view::npos) end = relativePath.size();
        if (const Error problem = fatNameProblem(relativePath.substr(begin, end - begin));
            problem.failed()) {
            return problem;
        }
        begin = end + 1;
    }
    return {};
}

}  // namespace halvaro::fs
