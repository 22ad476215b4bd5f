#pragma once

#include <string>

namespace halvaro::fs {

// Removes the hidden temporary files that a copy of this program left in the
// open folder `folder` when it was killed: those of processes that no longer run.
void removeStaleTemporaries(int folder);

// A fresh name for a hidden temporary file in folder `dir` (which ends in a
// separator or is empty), unique across processes and calls.
std::string temporaryNameIn(const std::string& dir);

}  // namespace halvaro::fs
