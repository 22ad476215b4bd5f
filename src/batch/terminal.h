#pragma once

namespace halvaro::batch {

// Whether standard error is a terminal; the progress line goes there.
bool standardErrorIsTerminal();

// The width of the terminal on standard error in columns; 80 when unknown.
int terminalColumns();

}  // namespace halvaro::batch
