/*
 * Numbers target names that differ in letter case alone and derives substitute names for them.
 */
#include "run/target_names.h"

#include "fs/case_fold.h"
#include "fs/file_copy.h"

namespace halvaro::run {

int TargetNames::take(const std::string& target) {
    if (!m_foldsCase) return 0;
    const auto [place, fresh] = m_taken.try_emplace(fs::foldCase(target), target, 0);
    if (fresh || place->second.first == target) return 0;
    // After "Brief.doc" (0), "brief.doc" gives 1 and "BRIEF.doc" 2.
    return ++place->second.second;
}

std::string twinPlace(const std::string& name, int number, fs::PathStyle style) {
    const std::string_view folder = fs::directoryPart(name, style);
    return std::string(folder) + fs::copyNameBeside(name.substr(folder.size()), number);
}

}  // namespace halvaro::run
