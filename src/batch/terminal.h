#pragma once

namespace halvaro::batch {

// Whether standard error is a terminal; the progress line goes there.
bool standardErrorIsTerminal();

// Whether the terminal takes control sequences (the erasing of a line): not
// when TERM is unset, empty or "dumb".
bool terminalTakesControlSequences();

// The width of the terminal on standard error in columns, as it is now (it
// follows a resize); 80 when unknown.
int terminalColumns();

}  // namespace halvaro::batch
