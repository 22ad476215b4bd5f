#include "fs/minimize_name.h"

namespace halvaro::fs {

namespace {

// Removes the first folder of `dir`, leaving "..." and a separator in its
// place; a "..." left by an earlier cut goes with it.
void cutFirstFolder(std::string& dir, PathStyle style) {
    const char sep = separator(style);
    if (dir.size() == 1 && dir.front() == sep) {
        dir.clear();
        return;
    }
    const bool leadingSeparator = !dir.empty() && dir.front() == sep;
    if (leadingSeparator) dir.erase(0, 1);
    // Only the marker of an earlier cut is skipped here, not any name that
    // begins with a full stop (".config/" is an ordinary folder on Linux).
    const std::string marker = std::string("...") + sep;
    if (dir.starts_with(marker)) dir.erase(0, marker.size());
    const auto next = dir.find(sep);
    dir = next == std::string::npos ? std::string() : marker + dir.substr(next + 1);
    if (leadingSeparator) dir.insert(dir.begin(), sep);
}

}  // namespace

std::string MinimizeName(std::string_view Filename, const TextWidth& width, int MaxLen,
                         PathStyle style) {
    const char sep = separator(style);
    std::string result(Filename);
    std::string dir(directoryPart(Filename, style));
    const std::string name(namePart(Filename, style));
    std::string drive;
    if (style == PathStyle::Windows && dir.size() >= 2 && dir[1] == ':') {
        drive = dir.substr(0, 2);
        dir.erase(0, 2);
    }
    const std::string shortenedRoot = std::string(1, sep) + "..." + sep;
    while ((!dir.empty() || !drive.empty()) && width(result) > MaxLen) {
        if (dir == shortenedRoot) {
            drive.clear();
            dir = shortenedRoot.substr(1);
        } else if (!dir.empty()) {
            cutFirstFolder(dir, style);
        } else {
            drive.clear();
        }
        result = drive + dir + name;
    }
    return result;
}

}  // namespace halvaro::fs
