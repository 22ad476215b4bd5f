#pragma once

#include <ostream>

#include "fs/error.h"

namespace halvaro::fs {

// How test messages show an error: kind, native code and text.
inline void PrintTo(const Error& error, std::ostream* out) {
    *out << "Error(kind " << static_cast<int>(error.kind()) << ", code " << error.nativeCode()
         << ", \"" << error.text() << "\")";
}

}  // namespace halvaro::fs
