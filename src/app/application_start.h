#pragma once

#include <memory>

#include <QApplication>

namespace halvaro::app {

// The window's application object. Without a display to show the window on
// (none named, or one that does not answer) it says so in German on standard
// error and ends the process with exit code 1, in place of the toolkit's
// English text and abort. What the toolkit says while the object is made is
// passed on once it stands.
std::unique_ptr<QApplication> startApplication(int& argc, char** argv);

}  // namespace halvaro::app
