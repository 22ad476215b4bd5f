#pragma once

#include <string>
#include <vector>

namespace halvaro::batch {

// The command line of halvaro-batch.
struct BatchOptions {
    bool help = false;
    bool version = false;
    bool trial = false;        // a trial run: every decision of the backup, nothing written
    std::string settingsFile;  // empty: the job the window saves (FileSystem::jobFolder)
    std::string logFolder;     // empty: no RTF log
    std::string error;         // not empty: the arguments were wrong (German text)
};

// Reads `--settings FILE`, `--log DIR` (also as --name=value), `--probelauf`
// (also `-n`, `--dry-run`), `--help` and `--version` from the arguments after
// the program name; after `--` the one argument left is the settings file,
// whatever it begins with.
BatchOptions parseBatchOptions(const std::vector<std::string>& arguments);

// The German help text; `defaultSettings` is the file read without --settings.
std::string batchHelpText(const std::string& defaultSettings);

}  // namespace halvaro::batch
