/*
 * Writes until nothing is left, since write may take only part; an interrupted call is repeated,
 * another failure returned at once.
 */
#include <cerrno>
#include <unistd.h>

#include "fs/standard_output.h"

namespace halvaro::fs {

Error writeStandardOutput(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error::fromNative(errno);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace halvaro::fs
