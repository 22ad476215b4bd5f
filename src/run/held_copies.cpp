#include "run/held_copies.h"

#include <memory>
#include <optional>
#include <utility>

#include "fs/case_fold.h"
#include "fs/path_style.h"
#include "run/target_names.h"

namespace halvaro::run {

namespace {

// A small file's copy as a worker writes it; the bytes of the copy, once
// published, count in the run's progress.
class StagedWrite final : public WriteJob {
public:
    StagedWrite(fs::FileSystem& fileSystem, fs::TargetRoot& root, fs::CopyRequest request,
                FileProgress& progress)
        : m_copy(fileSystem, root, std::move(request)), m_progress(progress) {}
    void write() override { m_copy.write(); }
    fs::Error finish() override {
        const fs::Error result = m_copy.finish();
        if (result.ok()) m_progress.countCopied(m_copy.size());
        return result;
    }
    fs::StagedCopy& copy() { return m_copy; }

private:
    fs::StagedCopy m_copy;
    FileProgress& m_progress;
};

}  // namespace

HeldCopies::HeldCopies(const CopyPolicy& policy, fs::FileSystem& fileSystem, fs::TargetRoot& root,
                       const CopyMode& mode, FileProgress& progress, RunControl& control)
    : m_policy(policy),
      m_fileSystem(fileSystem),
      m_root(root),
      m_mode(mode),
      m_progress(progress),
      m_control(control),
      m_queue(policy.workers, policy.heldFiles) {
    // The user may click while the copies held are written: PAUSE, STOPP and
    // START act at the next file as ever.
    m_queue.callWhileWaiting([this] { m_control.letUserAct(); });
}

std::string HeldCopies::targetKey(const std::string& relativeName) const {
    return m_mode.target.foldsCase ? fs::foldCase(relativeName) : relativeName;
}

void HeldCopies::record(const CopyQueue::Entry& entry) {
    if (entry.decision) {
        m_control.record(entry.index, *entry.decision);
        return;
    }
    m_control.recordCopy(entry.index, entry.source, entry.job->finish());
}

void HeldCopies::recordDone(bool all) {
    while (std::optional<CopyQueue::Entry> entry = m_queue.take(all)) record(*entry);
}

void HeldCopies::makeRoom() {
    if (!m_queue.full()) return;
    m_queue.awaitRoom();
    recordDone(false);
    // A copy that takes long at the head is waited for.
    while (m_queue.full()) record(*m_queue.take(true));
}

void HeldCopies::enterFolder(const std::string& folder) {
    if (folder == m_folderBefore) return;
    m_folderBefore = folder;
    if (m_queue.empty()) return;
    const char separator = fs::separator(m_fileSystem.pathStyle());
    for (std::size_t slash = folder.find(separator); slash != std::string::npos;
         slash = folder.find(separator, slash + 1)) {
        if (m_queue.holds(targetKey(folder.substr(0, slash)))) {
            recordDone(true);
            return;
        }
    }
}

void HeldCopies::moveToTwinPlace(TargetMapping& mapping, int number) {
    if (!m_queue.empty()) recordDone(true);
    const fs::PathStyle style = m_fileSystem.pathStyle();
    mapping.relativeFileName = twinPlace(mapping.relativeFileName, number, style);
    mapping.targetFileName = std::string(fs::directoryPart(mapping.targetFileName, style)) +
                             std::string(fs::namePart(mapping.relativeFileName, style));
    mapping.there = m_root.entry(mapping.relativeFileName);
}

void HeldCopies::settle(TargetMapping& mapping) {
    if (m_queue.empty()) return;
    const std::string key = targetKey(mapping.relativeFileName);
    const bool mayMeet =
        m_queue.holds(key) || (m_mode.collision == fs::CollisionRule::RenameBeside &&
                               key.find(targetKey(fs::copyNameBeside("", 1))) != std::string::npos);
    if (!mayMeet) return;
    recordDone(true);
    mapping.there = m_root.entry(mapping.relativeFileName);
}

bool HeldCopies::recordOrHold(int index, const std::string& source, FileDecision decision) {
    if (m_queue.empty()) return m_control.record(index, decision);
    m_queue.addDecided(index, source, std::move(decision));
    makeRoom();
    return true;
}

bool HeldCopies::write(int index, const std::string& source, const TargetMapping& mapping,
                       fs::CopyRequest request) {
    auto job = std::make_unique<StagedWrite>(m_fileSystem, m_root, std::move(request), m_progress);
    fs::StagedCopy& copy = job->copy();
    // The new file is made on the worker: on the run's thread it is the dearest call of a copy.
    copy.openLeavingTarget();
    if (m_policy.forWorkers(copy.size())) {
        m_queue.addCopy(index, source, targetKey(mapping.relativeFileName), std::move(job));
        makeRoom();
        return true;
    }
    // A long file shows its progress and may be paused or stopped in its middle;
    // its pieces count its bytes.
    recordDone(true);
    copy.follow(m_progress.follow(index, source, mapping.targetFileName));
    copy.write();
    return m_control.recordCopy(index, source, copy.finish());
}

}  // namespace halvaro::run
