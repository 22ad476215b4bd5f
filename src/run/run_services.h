#pragma once

#include <functional>
#include <string>

#include "fs/collation.h"
#include "fs/file_system.h"
#include "run/clock.h"
#include "run/random_source.h"
#include "run/run_host.h"
#include "run/run_log.h"

namespace halvaro::run {

// The services a run uses; all must outlive the BackupRun.
struct RunServices {
    fs::FileSystem& fileSystem;
    const fs::Collator& collator;
    Clock& clock;
    RandomSource& random;
    RunHost& host;
    // The job's name among the user's state files (settings::jobRunName);
    // empty for none.
    std::string jobName = {};
    // When set, the log's lines are handed over as the run goes, a thousand
    // or so at a time, and not kept: the report, and RunResult::log, then
    // hold only the lines written since the last hand-over.
    std::function<void(const RunLog&)> linesWritten = {};
};

}  // namespace halvaro::run
