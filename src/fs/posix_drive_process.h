#pragma once

#include <string>
#include <vector>

namespace halvaro::fs {

// What a system tool did.
struct ToolResult {
    int exitCode = -1;   // the tool's exit status; -1 when it did not run or was killed
    int startError = 0;  // errno when it could not be started
    std::string output;  // what it wrote to standard output and standard error

    bool succeeded() const { return startError == 0 && exitCode == 0; }
    // A line for the user: the tool's last line without its full stop, or why
    // it did not run.
    std::string message() const;
};

// Runs system tool `argv[0]` (looked up in the system's own program folders
// only, never in PATH) with the arguments as they stand, no shell between;
// standard input is empty. Waits for it to end.
ToolResult runSystemTool(const std::vector<std::string>& argv);

}  // namespace halvaro::fs
