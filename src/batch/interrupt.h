#pragma once

namespace halvaro::batch {

// From now on the first Ctrl+C (SIGINT) or SIGTERM only asks the run to
// stop, so that it ends with its report; a second one ends the program at once.
void catchInterrupts();

// True once an interrupt has been caught.
bool interruptRequested();

}  // namespace halvaro::batch
