/*
 * Keeps the job's lists in collator order and finds entries by their beginning. addAndTick builds
 * on the other helpers: it looks for the text, inserts it if needed and looks again for the row to
 * tick.
 */
#include "settings/entry_list.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace halvaro::settings {

namespace {

std::optional<std::size_t> firstStartingWith(const EntryList& list, std::string_view prefix,
                                             const fs::Collator& collator) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (startsWithIgnoringCase(list[i].Text, prefix, collator)) return i;
    }
    return std::nullopt;
}

}  // namespace

void sortEntries(EntryList& list, const fs::Collator& collator) {
    std::stable_sort(list.begin(), list.end(), [&](const TListEntry& a, const TListEntry& b) {
        return collator.compare(a.Text, b.Text) < 0;
    });
}

// `list` must already be sorted by the same collator, since the binary search relies on it.
std::size_t insertSorted(EntryList& list, TListEntry entry, const fs::Collator& collator) {
    const auto place = std::upper_bound(list.begin(), list.end(), entry.Text,
                                        [&](const std::string& text, const TListEntry& e) {
                                            return collator.compare(text, e.Text) < 0;
                                        });
    // Taken before the insert, which invalidates `place`.
    const auto index = static_cast<std::size_t>(std::distance(list.begin(), place));
    list.insert(place, std::move(entry));
    return index;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix,
                            const fs::Collator& collator) {
    // Case variants of a letter take the same number of bytes in all but a few scripts.
    if (text.size() < prefix.size()) return false;
    // Compares as many bytes of `text` as `prefix` has; the size check above keeps a shorter text
    // from matching.
    return collator.compareIgnoringCase(text.substr(0, prefix.size()), prefix) == 0;
}

std::optional<std::size_t> addAndTick(EntryList& list, const std::string& text,
                                      const fs::Collator& collator) {
    const std::optional<std::size_t> found = firstStartingWith(list, text, collator);
    if (!found || list[*found].Text != text) insertSorted(list, {text, false}, collator);
    // Searched afresh, because the insert may have moved the row found before or put a new first
    // match ahead of it.
    const std::optional<std::size_t> row = firstStartingWith(list, text, collator);
    if (row) list[*row].Checked = true;
    return row;
}

}  // namespace halvaro::settings
