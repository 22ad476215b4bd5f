#pragma once

#include <memory>
#include <string_view>

namespace halvaro::fs {

// The order of the program's lists: locale-aware and ignoring letter case.
// Texts that are equal ignoring case are ordered by exact byte comparison,
// so only exactly equal texts compare equal (two Linux paths that differ in
// case are two files).
class Collator {
public:
    virtual ~Collator() = default;

    // < 0, 0 or > 0 as `a` sorts before, equal to or after `b`.
    // Texts are UTF-8; bytes that are not valid UTF-8 still order consistently.
    // Called from several threads at once (a long list is sorted in halves).
    virtual int compare(std::string_view a, std::string_view b) const = 0;

    // Compares ignoring case only, without the exact tie-break: 0 when the two
    // texts are equal ignoring case.
    virtual int compareIgnoringCase(std::string_view a, std::string_view b) const = 0;

    // compare() of the texts `folderA` + `nameA` and `folderB` + `nameB`,
    // without the caller joining them. This one joins them; a collator that
    // can tell the order from the pieces does so.
    virtual int comparePaths(std::string_view folderA, std::string_view nameA,
                             std::string_view folderB, std::string_view nameB) const;
};

// The collator of the platform, for the user's locale.
std::unique_ptr<Collator> makePlatformCollator();

}  // namespace halvaro::fs
