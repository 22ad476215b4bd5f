#include "run/target_names.h"

#include "fs/case_fold.h"

namespace halvaro::run {

bool TargetNames::take(const std::string& target) {
    if (!m_foldsCase) return false;
    const auto [place, fresh] = m_taken.try_emplace(fs::foldCase(target), target);
    return !fresh && place->second != target;
}

}  // namespace halvaro::run
