/*
 * Answers the help and version arguments and turns the outcome of writing into an exit code. A
 * returned number means that the request was handled, and an empty result lets the start go on.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstdio>

#include "fs/file_system.h"
#include "fs/standard_output.h"
#include "settings/job_place.h"

namespace halvaro::app {

namespace {

// Compares whole arguments, so "--help=x" does not count as "--help".
bool given(const std::vector<std::string>& arguments, const char* name) {
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

int print(const std::string& text) {
    // A failed write, such as to a full disk, must show in the exit code; the message goes to
    // standard error because standard output has just failed.
    if (const fs::Error error = fs::writeStandardOutput(text); error.failed()) {
        std::fprintf(stderr, "halvaro: Die Ausgabe konnte nicht geschrieben werden: %s.\n",
                     error.text().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

std::optional<int> answerInformationRequest(const std::vector<std::string>& arguments) {
    // Help is tested first and wins when both arguments are given.
    if (given(arguments, "--help") || given(arguments, "-h")) {
        return print(windowHelpText(settings::defaultJobPlace(*fs::makePlatformFileSystem()).file));
    }
    if (given(arguments, "--version")) {
        return print(std::string("halvaro ") + HALVARO_VERSION + "\n");
    }
    return std::nullopt;
}

// Takes the path as an argument, so the text itself needs no file system.
std::string windowHelpText(const std::string& jobFile) {
    return "Aufruf: halvaro [--help] [--version]\n"
           "\n"
           "Öffnet das Fenster, in dem eine Sicherung eingerichtet und mit START\n"
           "ausgeführt wird. Je Benutzer läuft nur ein Fenster; ein zweiter Start endet\n"
           "ohne Meldung. Das Fenster braucht eine grafische Oberfläche (X11 oder\n"
           "Wayland); ohne sie, etwa zeitgesteuert, führt halvaro-batch die gespeicherte\n"
           "Sicherung aus.\n"
           "\n"
           "  --help, -h  diese Hilfe anzeigen\n"
           "  --version   die Version anzeigen\n"
           "\n"
           "Die Sicherung des Fensters:\n"
           "  " +
           jobFile + "\n";
}

}  // namespace halvaro::app
