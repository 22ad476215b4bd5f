#include "fs/collation.h"

#include <string>

namespace halvaro::fs {

int Collator::comparePaths(std::string_view folderA, std::string_view nameA,
                           std::string_view folderB, std::string_view nameB) const {
    // One pair of buffers a thread: a long list is sorted on two at once.
    thread_local std::string a;
    thread_local std::string b;
    a.assign(folderA).append(nameA);
    b.assign(folderB).append(nameB);
    return compare(a, b);
}

}  // namespace halvaro::fs
