/*
 * Builds and parses temporary file names, so that a leftover can be traced to the process that
 * wrote it. Both directions must agree on prefix, dash and suffix, or removeStaleTemporaries would
 * pass over the files. Parsing strips the name from both ends until nothing remains.
 */
#include "fs/own_temporaries.h"

#include <charconv>

namespace halvaro::fs {

namespace {

constexpr std::string_view kPrefix = ".halvaro-";
constexpr std::string_view kSuffix = ".tmp";

// Reads the digits at the front of `text` into `value` and drops them; false when there are none.
bool takeNumber(std::string_view& text, long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

}  // namespace

std::string ownTemporaryName(long process, unsigned number) {
    return std::string(kPrefix) + std::to_string(process) + "-" + std::to_string(number) +
           std::string(kSuffix);
}

bool isOwnTemporaryName(std::string_view name, long* process) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kSuffix.size());
    long pid = 0;
    long number = 0;
    if (!takeNumber(name, pid) || !name.starts_with('-')) return false;
    name.remove_prefix(1);
    // from_chars accepts a minus sign, so ".halvaro--5-1.tmp" gives -5; kill would take that for a
    // process group.
    if (!takeNumber(name, number) || !name.empty() || pid <= 0) return false;
    if (process != nullptr) *process = pid;
    return true;
}

}  // namespace halvaro::fs
