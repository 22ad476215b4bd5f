#pragma once

#include <string>
#include <unordered_map>

namespace halvaro::run {

// The target names a run has taken, to find twins on a target that folds
// case: two source files whose target names differ only in letter case
// ("Brief.doc", "brief.doc") would land on one file there.
class TargetNames {
public:
    explicit TargetNames(bool foldsCase) : m_foldsCase(foldsCase) {}

    // Takes `target` for the file at hand. True when it is a twin: the target
    // folds case and an earlier file of the run took the name in another case.
    bool take(const std::string& target);

private:
    bool m_foldsCase;
    // Folded name -> the name as first taken.
    std::unordered_map<std::string, std::string> m_taken;
};

}  // namespace halvaro::run
