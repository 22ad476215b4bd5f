#include "fs/file_copy.h"

#include <memory>
#include <string>
#include <string_view>

#include "fs/path_style.h"

namespace halvaro::fs {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// A source that changes while it is copied gets one more try, then the copy fails.
constexpr int kAttempts = 2;

// How many " - Kopie (n)" names are tried before the copy gives up.
constexpr int kMaxCopyNumber = 9999;

Error copyContents(SourceFile& source, NewFile& target, std::uint64_t size,
                   const CopyProgress& progress) {
    // Nothing to copy: no call for it. Should the file have grown meanwhile,
    // the look at its stamp afterwards tells.
    if (size == 0) return {};
    const auto pieceDone = [&](std::uint64_t written) {
        return !progress || progress(written, size);
    };
    if (const Error fast = target.copyFastFrom(source, pieceDone);
        !fast.is(ErrorKind::NotSupported)) {
        return fast;
    }
    std::uint64_t written = 0;
    // Not zeroed: most files are small, and clearing a megabyte each time would cost more.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
        std::size_t got = 0;
        if (const Error error = source.read(buffer.get(), kBufferSize, got); error.failed()) {
            return error;
        }
        if (got == 0) return {};
        if (const Error error = target.write(buffer.get(), got); error.failed()) return error;
        written += got;
        if (!pieceDone(written)) return kCopyStopped;
    }
}

// Writes one complete copy of the request's source into a new unpublished
// file in folder `dir` below the root.
Error writeCopy(FileSystem& fileSystem, TargetRoot& root, const CopyRequest& request,
                const std::string& dir, std::unique_ptr<NewFile>& target) {
    std::unique_ptr<SourceFile> source;
    FileStamp before;
    if (const Error error = fileSystem.openSource(request.from, request.identity, source, before);
        error.failed()) {
        return error;
    }
    if (before.size > request.maxFileSize) return kTooLargeForTarget;
    if (const Error error = root.createNewFile(dir, target); error.failed()) return error;
    if (const Error error = copyContents(*source, *target, before.size, request.progress);
        error.failed()) {
        return error;
    }
    FileStamp after;
    if (const Error error = source->stamp(after); error.failed()) return error;
    if (after != before) return kSourceChanged;
    return target->applyStamp(before);
}

// Publishes under the first free name of "name", "name - Kopie", "name - Kopie (2)", ...
Error publishBeside(NewFile& target, const std::string& name) {
    for (int number = 0; number <= kMaxCopyNumber; ++number) {
        const std::string candidate = number == 0 ? name : copyNameBeside(name, number);
        if (const Error error = target.publish(candidate, false); !error.is(ErrorKind::Exists)) {
            return error;
        }
    }
    return Error::of(ErrorKind::Exists);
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

Error copyFile(FileSystem& fileSystem, TargetRoot& root, const CopyRequest& request) {
    const PathStyle style = fileSystem.pathStyle();
    const std::string dir(directoryPart(request.to, style));
    const std::string name(namePart(request.to, style));
    if (name.empty()) return Error::of(ErrorKind::NameNotAllowed);
    std::unique_ptr<NewFile> target;
    Error error;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        target.reset();
        error = writeCopy(fileSystem, root, request, dir, target);
        if (error != kSourceChanged) break;
    }
    // A taken name outranks any trouble with the source, but not a stop. Looked for only now:
    // callers test for it before copying, and the publish below refuses a name that appears
    // meanwhile.
    if (error.failed() && error != kCopyStopped && request.rule == CollisionRule::Refuse &&
        root.entry(request.to).type != TargetEntry::Type::Missing) {
        return Error::of(ErrorKind::Exists);
    }
    if (error.failed()) return error;
    switch (request.rule) {
        case CollisionRule::Overwrite:
            return target->publish(name, true);
        case CollisionRule::Refuse:
            return target->publish(name, false);
        case CollisionRule::RenameBeside:
            return publishBeside(*target, name);
    }
    return Error::of(ErrorKind::Other);
}

Error copyFile(FileSystem& fileSystem, const std::string& from, const std::string& to,
               CollisionRule rule, const CopyProgress& progress, std::uint64_t maxFileSize) {
    const PathStyle style = fileSystem.pathStyle();
    // The nearest folder above the target that is there serves as the root:
    // the missing ones are made only when the source could be opened.
    std::string root(directoryPart(to, style));
    std::unique_ptr<TargetRoot> opened;
    Error error = fileSystem.openTargetRoot(root, opened);
    while (error.is(ErrorKind::NotFound) && !root.empty()) {
        root = std::string(directoryPart(root.substr(0, root.size() - 1), style));
        error = fileSystem.openTargetRoot(root, opened);
    }
    if (error.failed()) return error;
    return copyFile(fileSystem, *opened,
                    {from, nullptr, to.substr(root.size()), rule, maxFileSize, progress});
}

}  // namespace halvaro::fs
