// Prints why the drive that holds FOLDER may not be formatted, as the running
// program sees the places every format protects; the drive test starts it from
// a drive of its own, directly and through links.
//   format_refusal_probe FOLDER

#include <cstdio>
#include <optional>

#include "fs/drive.h"

int main(int argc, char** argv) {
    using namespace halvaro::fs;
    if (argc != 2) {
        std::fprintf(stderr, "usage: format_refusal_probe FOLDER\n");
        return 2;
    }
    const std::optional<DriveInfo> drive = findDrive(argv[1]);
    if (!drive) {
        std::fprintf(stderr, "no drive holds %s\n", argv[1]);
        return 2;
    }
    std::printf("%s\n", refusalReason(*drive, systemProtectedPlaces()).c_str());
    return 0;
}
