#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvaro::app {

// The window's own arguments, `arguments` after the program name: "--help"
// and "--version" print their text to standard output before any window or
// lock, and give the exit code (1 when the text could not be written whole);
// nothing for a start of the window. Every other argument is the toolkit's.
std::optional<int> answerInformationRequest(const std::vector<std::string>& arguments);

// The German help text; `jobFile` is the settings file the window keeps.
std::string windowHelpText(const std::string& jobFile);

}  // namespace halvaro::app
