#pragma once

#include <string>

#include "fs/file_copy.h"
#include "fs/file_system.h"
#include "run/copy_decision.h"
#include "run/copy_policy.h"
#include "run/copy_queue.h"
#include "run/file_progress.h"
#include "run/run_control.h"
#include "run/target_mapping.h"

namespace halvaro::run {

// The copies of small files a run hands to worker threads, and the files
// decided meanwhile, held until their line is due: each file gets its line,
// its count and its published copy in the order of the list, as it would
// without workers. What a held copy may still change at the target (a name
// taken, a file where a folder must stand) lands before a file that could meet
// it is decided. Without workers nothing is held and every call passes the
// file straight on. The run's thread only.
class HeldCopies {
public:
    // Copies below `root` in `mode`; the lines go to `control`, the bytes of
    // the copies to `progress`.
    HeldCopies(const CopyPolicy& policy, fs::FileSystem& fileSystem, fs::TargetRoot& root,
               const CopyMode& mode, FileProgress& progress, RunControl& control);

    // Whether copies go to workers; otherwise the run copies on its own thread.
    bool handsOut() const { return m_queue.handsOut(); }

    // Records the files held whose outcome is there; with `all` every one,
    // waiting for their copies.
    void recordDone(bool all);

    // Before a file of target folder `folder` (relative, ending in a
    // separator): a copy held to land as a file where that folder or one above
    // it must stand lands first, so that the list's order decides which of the
    // two fails.
    void enterFolder(const std::string& folder);

    // Moves twin `number` (see TargetNames) of `mapping`'s name to its own
    // place, looked at once the copies held have landed.
    void moveToTwinPlace(TargetMapping& mapping, int number);

    // Before the decision on `mapping`: a copy held that may land at its name
    // (the same name, or a copy beside another one) lands first, and the target
    // is looked at again.
    void settle(TargetMapping& mapping);

    // Records the decision on file `index`, or holds it behind the copies
    // held; false when it ends the loop.
    bool recordOrHold(int index, const std::string& source, FileDecision decision);

    // Writes `request`, the copy of file `index`: a small file on a worker,
    // its line after those of the files held; a long one here, once the
    // copies held have landed, with its pieces followed. False when it ends
    // the loop.
    bool write(int index, const std::string& source, const TargetMapping& mapping,
               fs::CopyRequest request);

private:
    // A target name as the target tells names apart.
    std::string targetKey(const std::string& relativeName) const;
    // Records a file taken out of the queue: a copy is finished, published, now.
    void record(const CopyQueue::Entry& entry);
    // Once the queue is full: waits until half the copies are written and
    // records what is done, the first file held at least.
    void makeRoom();

    const CopyPolicy m_policy;
    fs::FileSystem& m_fileSystem;
    fs::TargetRoot& m_root;
    const CopyMode& m_mode;
    FileProgress& m_progress;
    RunControl& m_control;
    // The target folder of the file before: the copies held since went there.
    std::string m_folderBefore;
    CopyQueue m_queue;
};

}  // namespace halvaro::run
