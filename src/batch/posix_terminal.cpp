/*
 * Answers what standard error can display, using isatty, TERM and the window size.
 */
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "batch/terminal.h"

namespace halvaro::batch {

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool terminalTakesControlSequences() {
    const char* type = std::getenv("TERM");
    return type != nullptr && type[0] != '\0' && std::strcmp(type, "dumb") != 0;
}

int terminalColumns() {
    winsize size{};
    // Zero columns count as unknown, so callers get a positive width.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace halvaro::batch
