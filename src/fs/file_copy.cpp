#include "fs/file_copy.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "fs/path_style.h"

namespace halvaro::fs {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// A source that changes while it is copied gets one more try, then the copy fails.
constexpr int kAttempts = 2;

// The progress of a copy of `size` bytes at `done` of its `work` bytes (the
// writing, and with verification the reading back); true to go on.
bool tell(const CopyProgress& progress, std::uint64_t done, std::uint64_t work,
          std::uint64_t size) {
    if (!progress) return true;
    if (work == size || done >= work) return progress(done >= work ? size : done, size);
    return progress(done / 2, size);
}

// Copies `size` bytes; `hasher`, where given, takes every byte written (the
// kernel's fast copy, which hands no bytes over, is not used then).
Error copyContents(SourceFile& source, NewFile& target, std::uint64_t size,
                   const CopyProgress& progress, ContentHasher* hasher) {
    // Nothing to copy: no call for it. Should the file have grown meanwhile,
    // the look at its stamp afterwards tells.
    if (size == 0) return {};
    const std::uint64_t work = hasher != nullptr ? 2 * size : size;
    const auto pieceDone = [&](std::uint64_t written) {
        return tell(progress, written, work, size);
    };
    if (hasher == nullptr) {
        if (const Error fast = target.copyFastFrom(source, pieceDone);
            !fast.is(ErrorKind::NotSupported)) {
            return fast;
        }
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
        if (hasher != nullptr) hasher->add(buffer.get(), got);
        if (const Error error = target.write(buffer.get(), got); error.failed()) return error;
        // A long copy to be read back goes to the drive while the rest is written.
        if (hasher != nullptr && got == kBufferSize) target.startWriteOut();
        written += got;
        if (!pieceDone(written)) return kCopyStopped;
    }
}

// Writes the `size` bytes written to `target` out, reads them back from its
// drive into `hash`; kCopyDiffers when the drive gives fewer or more.
Error readBack(NewFile& target, std::uint64_t size, const CopyProgress& progress, ContentHash& hash,
               bool& pastCache) {
    if (const Error error = target.dropCache(pastCache); error.failed()) return error;
    ContentHasher hasher;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    std::uint64_t read = 0;
    for (;;) {
        std::size_t got = 0;
        if (const Error error = target.readBack(read, buffer.get(), kBufferSize, got);
            error.failed()) {
            return error;
        }
        if (got == 0) break;
        hasher.add(buffer.get(), got);
        read += got;
        if (read > size) return kCopyDiffers;
        if (!tell(progress, size + read, 2 * size, size)) return kCopyStopped;
    }
    if (read != size) return kCopyDiffers;
    hash = hasher.result();
    return {};
}

// Publishes under the first free name of "name", "name - Kopie", "name - Kopie (2)", ...,
// which `published` then holds.
Error publishBeside(NewFile& target, const std::string& name, std::string& published) {
    for (int number = 0; number <= kMaxCopyNumber; ++number) {
        published = number == 0 ? name : copyNameBeside(name, number);
        if (const Error error = target.publish(published, false); !error.is(ErrorKind::Exists)) {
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

StagedCopy::StagedCopy(FileSystem& fileSystem, TargetRoot& root, CopyRequest request)
    : m_fileSystem(fileSystem), m_root(root), m_request(std::move(request)) {
    // Held as long as the copy, which may outlive the caller's identity.
    if (m_request.identity != nullptr) {
        m_identity = *m_request.identity;
        m_request.identity = &*m_identity;
    }
    const PathStyle style = m_fileSystem.pathStyle();
    m_dir = directoryPart(m_request.to, style);
    m_name = namePart(m_request.to, style);
    if (m_name.empty()) m_error = Error::of(ErrorKind::NameNotAllowed);
}

StagedCopy::~StagedCopy() = default;

void StagedCopy::open() {
    if (!openSource()) return;
    m_error = m_root.createNewFile(m_dir, m_target);
}

void StagedCopy::openLeavingTarget() {
    if (!openSource()) return;
    // The folder is made only once the source could be opened, as open() does.
    m_makeTarget = m_root.newFileMaker(m_dir);
    if (!m_makeTarget) m_error = m_root.createNewFile(m_dir, m_target);
}

bool StagedCopy::openSource() {
    if (m_error.failed()) return false;
    m_source.reset();
    m_target.reset();
    m_makeTarget = {};
    m_error = m_fileSystem.openSource(m_request.from, m_request.identity, m_source, m_stamp);
    if (m_error.failed()) return false;
    if (m_stamp.size > m_request.maxFileSize) {
        m_error = kTooLargeForTarget;
        return false;
    }
    return true;
}

void StagedCopy::write() {
    if (m_error.failed()) return;
    if (!m_target && m_makeTarget && m_makeTarget(m_target).failed()) {
        // finish() makes it the root's own way, which knows what to do about it.
        m_target.reset();
        m_targetLeftToRoot = true;
        return;
    }
    std::optional<ContentHasher> hasher;
    if (m_request.verify) hasher.emplace();
    m_error = copyContents(*m_source, *m_target, m_stamp.size, m_request.progress,
                           hasher ? &*hasher : nullptr);
    if (m_error.failed()) return;
    FileStamp after;
    m_error = m_source->stamp(after);
    if (m_error.failed()) return;
    m_source.reset();
    m_error = after != m_stamp ? kSourceChanged : m_target->applyStamp(m_stamp);
    if (m_error.failed() || !hasher) return;
    m_error = readBack(*m_target, m_stamp.size, m_request.progress, m_hash, m_pastCache);
    if (m_error.ok() && m_hash != hasher->result()) m_error = kCopyDiffers;
}

Error StagedCopy::finish() {
    if (m_targetLeftToRoot) {
        m_targetLeftToRoot = false;
        open();
        write();
    }
    for (int attempt = 1; m_error == kSourceChanged && attempt < kAttempts; ++attempt) {
        m_error = {};
        open();
        write();
    }
    m_source.reset();
    // A taken name outranks any trouble with the source, but not a stop. Looked for only now:
    // callers test for it before copying, and the publish below refuses a name that appears
    // meanwhile.
    if (m_error.failed() && m_error != kCopyStopped && m_request.rule == CollisionRule::Refuse &&
        m_root.entry(m_request.to).type != TargetEntry::Type::Missing) {
        return Error::of(ErrorKind::Exists);
    }
    if (m_error.failed()) return m_error;
    std::string published = m_name;
    Error result = Error::of(ErrorKind::Other);
    switch (m_request.rule) {
        case CollisionRule::Overwrite:
            result = m_target->publish(m_name, true);
            break;
        case CollisionRule::Refuse:
            result = m_target->publish(m_name, false);
            break;
        case CollisionRule::RenameBeside:
            result = publishBeside(*m_target, m_name, published);
            break;
    }
    if (result.ok() && m_request.verify && m_request.verified) {
        m_request.verified({m_dir + published, m_hash, m_pastCache});
    }
    return result;
}

Error copyFile(FileSystem& fileSystem, TargetRoot& root, const CopyRequest& request) {
    StagedCopy copy(fileSystem, root, request);
    copy.open();
    copy.write();
    return copy.finish();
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
    return copyFile(
        fileSystem, *opened,
        {from, nullptr, to.substr(root.size()), rule, maxFileSize, progress, false, {}});
}

}  // namespace halvaro::fs
