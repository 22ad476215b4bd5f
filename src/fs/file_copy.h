#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fs/content_hash.h"
#include "fs/error.h"
#include "fs/file_system.h"

namespace halvaro::fs {

// Told after each piece of a copy is written: the bytes written so far and
// the size of the file (a retry starts again from 0). Answers true to go on,
// false to stop the copy there.
using CopyProgress = std::function<bool(std::uint64_t written, std::uint64_t size)>;

// A copy read back from its drive and found equal to its source, once published.
struct VerifiedCopy {
    std::string to;  // where it was published, relative to the target root
    ContentHash hash;
    // False when the drive could not be read past the system's cache (a FUSE
    // drive, a file system in memory): the copy was compared with what the
    // system holds of it.
    bool pastCache = false;
};

// One copy: what goes where, and how.
struct CopyRequest {
    std::string from;  // the source, a full path
    // The file the collection found there; null: links followed, not checked.
    const FileId* identity = nullptr;
    std::string to;  // the target, relative to the target root
    CollisionRule rule = CollisionRule::Refuse;
    // A larger file is not begun and fails with kTooLargeForTarget.
    std::uint64_t maxFileSize = UINT64_MAX;
    CopyProgress progress;
    // The copy is written out, read back from its drive and compared with
    // the source's bytes before it is published; a copy that differs is not
    // published and gives kCopyDiffers. Its progress then runs over the
    // writing and the reading back.
    bool verify = false;
    // With `verify`: told of the copy once published, on the thread that publishes.
    std::function<void(const VerifiedCopy&)> verified;
};

// Copies one file below `root`, making missing folders; no link below the
// root is followed (kLinkInTarget). The target appears only complete, with
// the source's modification time and permission bits; a failed copy leaves
// no trace and an existing target intact. Never opens a FIFO, socket or
// device file (kNotRegularFile); a source that changes while it is copied is
// tried once more, then fails with kSourceChanged. With Refuse a taken name
// gives Exists. A copy its progress stops gives kCopyStopped, whatever the rule.
// See CopyRequest::verify for a copy proven on the drive.
Error copyFile(FileSystem& fileSystem, TargetRoot& root, const CopyRequest& request);

// copyFile in three stages, so that the middle one may run on another thread:
// open() opens the source and a new unpublished target file, write() fills
// it and gives it the source's stamp, finish() tries once more where the
// source changed meanwhile and publishes by the rule. open() and finish() run
// on the thread that owns `fileSystem` and `root`; write() touches only the
// two files opened and calls the request's progress. An error ends the stages
// early; finish() gives the outcome copyFile would.
class StagedCopy {
public:
    StagedCopy(FileSystem& fileSystem, TargetRoot& root, CopyRequest request);
    ~StagedCopy();
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

    void open();
    // open() where the new target file may be made in write() instead, on its
    // thread, when the root offers that (see TargetRoot::newFileMaker).
    void openLeavingTarget();
    void write();
    Error finish();
    // The progress the writes from now on tell.
    void follow(CopyProgress progress) { m_request.progress = std::move(progress); }

    // The source's size when it was opened (0 before, or when it failed).
    std::uint64_t size() const { return m_stamp.size; }

private:
    // Opens the source and checks its size; false when that failed.
    bool openSource();

    FileSystem& m_fileSystem;
    TargetRoot& m_root;
    CopyRequest m_request;
    std::optional<FileId> m_identity;
    std::string m_dir;
    std::string m_name;
    Error m_error;
    std::unique_ptr<SourceFile> m_source;
    std::unique_ptr<NewFile> m_target;
    TargetRoot::NewFileMaker m_makeTarget;  // set: m_target is made in write()
    bool m_targetLeftToRoot = false;        // the maker failed: finish() opens anew
    FileStamp m_stamp;
    // With verify: the checksum of the bytes written, as read back, and how.
    ContentHash m_hash;
    bool m_pastCache = false;
};

// The same for the full target name `to`, its folder taken as the root (made
// first where it is missing).
Error copyFile(FileSystem& fileSystem, const std::string& from, const std::string& to,
               CollisionRule rule, const CopyProgress& progress = {},
               std::uint64_t maxFileSize = UINT64_MAX);

// The name of copy `number` (1, 2, ...) stored beside `name` on a collision:
// "Brief - Kopie.doc", "Brief - Kopie (2).doc", ...
std::string copyNameBeside(const std::string& name, int number);

// The highest number a copy beside tries before it gives up with Exists.
inline constexpr int kMaxCopyNumber = 9999;

}  // namespace halvaro::fs
