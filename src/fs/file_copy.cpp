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
    m_error = copyContents(*m_source, *m_target, m_stamp.size, m_request.progress);
    if (m_error.failed()) return;
    FileStamp after;
    m_error = m_source->stamp(after);
    if (m_error.failed()) return;
    m_source.reset();
    m_error = after != m_stamp ? kSourceChanged : m_target->applyStamp(m_stamp);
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
    switch (m_request.rule) {
        case CollisionRule::Overwrite:
            return m_target->publish(m_name, true);
        case CollisionRule::Refuse:
            return m_target->publish(m_name, false);
        case CollisionRule::RenameBeside:
            return publishBeside(*m_target, m_name);
    }
    return Error::of(ErrorKind::Other);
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
    return copyFile(fileSystem, *opened,
                    {from, nullptr, to.substr(root.size()), rule, maxFileSize, progress});
}

}  // namespace halvaro::fs
