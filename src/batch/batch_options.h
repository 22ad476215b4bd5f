#pragma once

#include <string>
#include <vector>

namespace halvaro::batch {

// The command line of halvaro-batch.
struct BatchOptions {
    bool help = false;
    std::string settingsFile;  // empty: "setup.qvs" beside the program
    std::string logFolder;     // empty: no RTF log
    std::string error;         // not empty: the arguments were wrong (German text)
};

// Reads `--settings FILE`, `--log DIR` (also as --name=value) and `--help`
// from the arguments after the program name.
BatchOptions parseBatchOptions(const std::vector<std::string>& arguments);

// The German help text.
const char* batchHelpText();

}  // namespace halvaro::batch
