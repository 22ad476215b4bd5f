#pragma once

namespace halvaro::fs {

// Error codes of the program's own. They carry bit 29, which the platforms
// leave to applications, so they never meet a system error code.
inline constexpr int kErrorNotRegularFile = 0x20000001;  // FIFO, socket or device: never opened
inline constexpr int kErrorSourceChanged = 0x20000002;   // the source changed while it was copied

// The German text of one of the codes above; nullptr for any other code.
const char* ownErrorText(int code);

}  // namespace halvaro::fs
