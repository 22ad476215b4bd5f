/*
 * Reads the link into a buffer that doubles until the path fits.
 */
#include "fs/linux_program_file.h"

#include <unistd.h>

namespace halvaro::fs {

std::string linuxProgramFile() {
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // A full buffer may hold a path cut short, so 4096 bytes read means trying 8192.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace halvaro::fs
