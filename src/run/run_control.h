#pragma once

#include <string>

#include "fs/error.h"
#include "run/copy_decision.h"
#include "run/run_progress.h"

namespace halvaro::run {

// The run as its pieces (the search, the progress of long files, the copies
// held) see it: where they show how far it is, where PAUSE and STOPP reach
// them, and where each file gets its line. All calls on the run's thread.
class RunControl {
public:
    virtual ~RunControl() = default;

    // Enters `phase`, and tells the host.
    virtual void enterPhase(RunPhase phase) = 0;
    // Tells the host where the run stands now.
    virtual void report() = 0;
    // Takes the host's events, where the user may click PAUSE and STOPP;
    // false once STOPP was clicked.
    virtual bool letUserAct() = 0;
    // Waits out a pause asked for, its begin and end in the log; false once
    // STOPP was clicked.
    virtual bool waitOutPause() = 0;
    // Enters the decision on file `index` in the log and the counters; false
    // when it ends the copy loop.
    virtual bool record(int index, const FileDecision& decision) = 0;
    // The same for the copy of `source` that ended with `result`.
    virtual bool recordCopy(int index, const std::string& source, const fs::Error& result) = 0;
};

}  // namespace halvaro::run
