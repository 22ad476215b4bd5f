#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fs/collation.h"
#include "settings/backup_settings.h"

namespace halvaro::settings {

// The rules of the job's lists, which are kept in the collator's order.

// Sorts `list` by the collator; entries of equal text keep their order, as
// one sorted insert after another leaves them.
void sortEntries(EntryList& list, const fs::Collator& collator);

// Inserts `entry` after every entry that sorts before or equal to it, so
// that a sorted list stays sorted. Returns its index.
std::size_t insertSorted(EntryList& list, TListEntry entry, const fs::Collator& collator);

// True when `text` begins with `prefix`, letter case ignored as the collator
// ignores it.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix,
                            const fs::Collator& collator);

// Adds `text` to a list the way the "+" of a list does: unticked at its sorted
// place, unless the first entry that begins with `text` (letter case ignored)
// is exactly `text`; then ticks the first entry that begins with `text`.
// Returns the index of the ticked entry, which the window selects.
std::optional<std::size_t> addAndTick(EntryList& list, const std::string& text,
                                      const fs::Collator& collator);

}  // namespace halvaro::settings
