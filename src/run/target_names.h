#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include "fs/path_style.h"

namespace halvaro::run {

// The target names a run has taken, to find twins on a target that folds
// case: two source files whose target names differ only in letter case
// ("Brief.doc", "brief.doc") would land on one file there.
class TargetNames {
public:
    explicit TargetNames(bool foldsCase) : m_foldsCase(foldsCase) {}

    // Takes `target` for the file at hand. Gives its number as a twin: 0 when
    // it is none, else n for the n-th file of the run whose name was taken
    // before in another case (the target folds case).
    int take(const std::string& target);

private:
    bool m_foldsCase;
    // Folded name -> the name as first taken and the twins met since.
    std::unordered_map<std::string, std::pair<std::string, int>> m_taken;
};

// The place of twin `number` of `name` (a path of `style`): the `number`-th
// name a copy beside it takes ("brief - Kopie.doc", "brief - Kopie (2).doc",
// ...) in the same folder, the same in every run.
std::string twinPlace(const std::string& name, int number, fs::PathStyle style);

}  // namespace halvaro::run
