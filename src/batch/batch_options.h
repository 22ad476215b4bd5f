#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvaro::batch {

// The command line of halvaro-batch.
struct BatchOptions {
    bool help = false;
    bool version = false;
    bool trial = false;         // a trial run: every decision of the backup, nothing written
    bool status = false;        // print the job's last run instead of running it
    bool acceptDrive = false;   // take the target's new drive for the job
    bool verifyCopies = false;  // verify this run's copies whatever the job says
    bool checkBackup = false;   // check the job's backup against its list instead of a run
    std::string settingsFile;   // empty: the job the window saves (settings::defaultJobPlace)
    std::string logFolder;      // empty: no RTF log
    std::string error;          // not empty: the arguments were wrong (German text)
};

// One option of the command line. A switch sets its flag; an option with a
// value (`--name VALUE` or `--name=VALUE`, given once, never empty) sets its text.
struct BatchOption {
    std::vector<std::string_view> names;  // the long name first, then other spellings ("-h")
    std::variant<bool BatchOptions::*, std::string BatchOptions::*> target;
    std::string_view valueName;  // "DATEI"; empty for a switch
    std::string_view missing;    // what is missing without a value: "die Datei"
    std::string_view help;       // its lines in --help, without indentation
};

// Every option halvaro-batch knows, in the order --help lists them.
const std::vector<BatchOption>& batchOptionTable();

// Reads the options of batchOptionTable from the arguments after the program
// name. One argument that is no option is the settings file, as --settings
// names it; after `--` the one argument left is the settings file, whatever
// it begins with.
BatchOptions parseBatchOptions(const std::vector<std::string>& arguments);

// The German help text; `defaultSettings` is the file read without a settings file.
std::string batchHelpText(const std::string& defaultSettings);

}  // namespace halvaro::batch
