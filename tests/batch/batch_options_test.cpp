/*
 * Holds the parser and the help text of halvaro-batch to the same set of options. One test feeds
 * whole command lines to parseBatchOptions and compares four fields of the result. The other takes
 * its expectations from batchOptionTable, so it covers a new row without being edited.
 */
#include "batch/batch_options.h"

#include <gtest/gtest.h>
#include <sstream>

namespace halvaro::batch {
namespace {

// The synopsis "[--settings DATEI] [--log ORDNER] [--help] [--version] [--]
// [DATEI]" and the parser agree: every form it shows is taken, every other refused.
TEST(BatchOptionsTest, TheParserTakesWhatTheSynopsisShows) {
    const struct {
        // Arguments as the shell would hand them over, without the program's name.
        std::vector<std::string> arguments;
        // Filled by --settings and by the bare file name alike, so giving both counts as naming
        // the file twice.
        std::string settingsFile;
        std::string logFolder;
        bool help;
        // Empty when the line is accepted. Fields read before the error keep their values: "--log
        // a --log b" gives the error and still has logFolder "a".
        std::string error;
    } cases[] = {
        {{}, "", "", false, ""},
        {{"job.qvs"}, "job.qvs", "", false, ""},
        {{"--log", "logs", "job.qvs"}, "job.qvs", "logs", false, ""},
        {{"--settings", "a.qvs", "--log=logs"}, "a.qvs", "logs", false, ""},
        {{"--settings=a.qvs"}, "a.qvs", "", false, ""},
        {{"--", "-job.qvs"}, "-job.qvs", "", false, ""},
        {{"--log", "logs", "--"}, "", "logs", false, ""},
        {{"-h"}, "", "", true, ""},
        {{"--help", "job.qvs"}, "job.qvs", "", true, ""},
        {{"--schnell"}, "", "", false, "Unbekanntes Argument „--schnell“."},
        {{"-"}, "", "", false, "Unbekanntes Argument „-“."},
        {{"--settings"}, "", "", false, "Nach „--settings“ fehlt die Datei."},
        {{"--log"}, "", "", false, "Nach „--log“ fehlt der Ordner."},
        {{"--log="}, "", "", false, "„--log“ braucht einen nicht leeren Wert."},
        {{"--log", "a", "--log", "b"}, "", "a", false, "„--log“ darf nur einmal angegeben werden."},
        {{"--help=ja"}, "", "", false, "„--help“ erwartet keinen Wert."},
        {{"a.qvs", "b.qvs"},
         "a.qvs",
         "",
         false,
         "Die Einstellungsdatei darf nur einmal angegeben werden."},
        {{"--settings", "a.qvs", "b.qvs"},
         "a.qvs",
         "",
         false,
         "Die Einstellungsdatei darf nur einmal angegeben werden."},
        {{""}, "", "", false, "Die Einstellungsdatei braucht einen nicht leeren Namen."},
        {{"--", "a.qvs", "b.qvs"}, "", "", false, "Nach „--“ steht nur die Einstellungsdatei."},
    };
    for (const auto& c : cases) {
        std::ostringstream line;
        for (const std::string& argument : c.arguments) line << "[" << argument << "] ";
        // The brackets make an empty argument visible: {""} is traced as "[] ", no arguments as
        // nothing.
        SCOPED_TRACE(line.str());
        const BatchOptions options = parseBatchOptions(c.arguments);
        EXPECT_EQ(options.error, c.error);
        EXPECT_EQ(options.settingsFile, c.settingsFile);
        EXPECT_EQ(options.logFolder, c.logFolder);
        EXPECT_EQ(options.help, c.help);
    }
}

// Each option of the table appears in the help's synopsis and its list, so a
// new row cannot be left out of --help.
TEST(BatchOptionsTest, HelpNamesEveryOptionOfTheTable) {
    const std::string help = batchHelpText("/home/anna/.config/halvaro/setup.qvs");
    // The synopsis ends at the first blank line; without one, find gives npos and the whole text
    // is taken.
    const std::string synopsis = help.substr(0, help.find("\n\n"));
    for (const BatchOption& option : batchOptionTable()) {
        // Only the first name of an option is looked for; its other names are not checked here.
        std::string shown(option.names.front());
        if (!option.valueName.empty()) shown += " " + std::string(option.valueName);
        SCOPED_TRACE(shown);
        EXPECT_NE(synopsis.find("[" + shown + "]"), std::string::npos) << synopsis;
        // The newline and two blanks tie the match to the start of a list line, so a mention in
        // the synopsis does not count.
        EXPECT_NE(help.find("\n  " + shown), std::string::npos);
    }
    EXPECT_NE(synopsis.find("[--] [DATEI]"), std::string::npos) << synopsis;
    EXPECT_NE(help.find("  /home/anna/.config/halvaro/setup.qvs\n"), std::string::npos);
}

}  // namespace
}  // namespace halvaro::batch
