#include "fs/file_copy.h"

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "fs/own_error_codes.h"
#include "fs/path_style.h"

namespace halvaro::fs {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// A source that changes while it is copied gets one more try, then the copy fails.
constexpr int kAttempts = 2;

// How many " - Kopie (n)" names are tried before the copy gives up.
constexpr int kMaxCopyNumber = 9999;

int copyContents(SourceFile& source, NewFile& target) {
    if (const int fast = target.copyFastFrom(source); fast != kFastCopyUnavailable) return fast;
    // Not zeroed: most files are small, and clearing a megabyte each time would cost more.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
        std::size_t got = 0;
        if (const int error = source.read(buffer.get(), kBufferSize, got); error != 0) {
            return error;
        }
        if (got == 0) return 0;
        if (const int error = target.write(buffer.get(), got); error != 0) return error;
    }
}

// Writes one complete copy of `from` into a new unpublished file in `dir`.
int writeCopy(FileSystem& fileSystem, const std::string& from, const std::string& dir,
              std::unique_ptr<NewFile>& target) {
    std::unique_ptr<SourceFile> source;
    FileStamp before;
    if (const int error = fileSystem.openSource(from, source, before); error != 0) return error;
    // The folder is there almost always: it is made only when the new file finds it missing.
    int created = fileSystem.createNewFile(dir, target);
    if (created == ENOENT && !dir.empty()) {
        // EEXIST here means a file stands where a folder must be.
        if (const int error = fileSystem.createDirectories(dir); error != 0) {
            return error == EEXIST ? ENOTDIR : error;
        }
        created = fileSystem.createNewFile(dir, target);
    }
    if (created != 0) return created;
    if (const int error = copyContents(*source, *target); error != 0) return error;
    FileStamp after;
    if (const int error = source->stamp(after); error != 0) return error;
    if (after != before) return kErrorSourceChanged;
    return target->applyStamp(before);
}

// Publishes under the first free name of "name", "name - Kopie", "name - Kopie (2)", ...
int publishBeside(NewFile& target, const std::string& to) {
    const std::string dir(directoryPart(to, PathStyle::Posix));
    const std::string_view name = namePart(to, PathStyle::Posix);
    for (int number = 0; number <= kMaxCopyNumber; ++number) {
        const std::string candidate =
            number == 0 ? to : dir + copyNameBeside(std::string(name), number);
        if (const int error = target.publish(candidate, false); error != EEXIST) return error;
    }
    return EEXIST;
}

}  // namespace

std::string copyNameBeside(const std::string& name, int number) {
    // The extension begins at the last dot, unless that dot begins the name (".profile").
    const auto dot = name.rfind('.');
    const auto stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
    std::string suffix = " - Kopie";
    if (number > 1) suffix += " (" + std::to_string(number) + ")";
    return name.substr(0, stemEnd) + suffix + name.substr(stemEnd);
}

int copyFile(FileSystem& fileSystem, const std::string& from, const std::string& to,
             CollisionRule rule) {
    const std::string dir(directoryPart(to, PathStyle::Posix));
    if (namePart(to, PathStyle::Posix).empty()) return EINVAL;
    std::unique_ptr<NewFile> target;
    int error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        target.reset();
        error = writeCopy(fileSystem, from, dir, target);
        if (error != kErrorSourceChanged) break;
    }
    // A taken name outranks any trouble with the source. Looked for only now: callers test for
    // it before copying, and the publish below refuses a name that appears meanwhile.
    if (error != 0 && rule == CollisionRule::Refuse &&
        (fileSystem.fileExists(to) || fileSystem.isDirectory(to))) {
        return EEXIST;
    }
    if (error != 0) return error;
    switch (rule) {
        case CollisionRule::Overwrite:
            return target->publish(to, true);
        case CollisionRule::Refuse:
            return target->publish(to, false);
        case CollisionRule::RenameBeside:
            return publishBeside(*target, to);
    }
    return EINVAL;
}

}  // namespace halvaro::fs
