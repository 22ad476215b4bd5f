#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "fs/posix_fd.h"

namespace halvaro::fs {

// The folders in which a run of a job keeps named temporary files while it
// writes (drives without unnamed files), noted in a small file of the job's,
// so that the next run of the job removes what a killed run left there,
// whichever folders that run writes to, without listing any other folder.
class TemporariesRecord {
public:
    // The record in file `path`: first removes the temporaries that runs
    // which ended without a word (killed, or the power gone) left in the
    // folders it names. A folder that cannot be reached now (its drive away)
    // stays noted for a later run.
    explicit TemporariesRecord(std::string path);
    // The run is over, and its own temporaries are gone: only the folders
    // not reached stay noted; without any, the record goes.
    ~TemporariesRecord();
    TemporariesRecord(const TemporariesRecord&) = delete;
    TemporariesRecord& operator=(const TemporariesRecord&) = delete;

    // Notes `folder` (absolute) before a named temporary file is made there;
    // once a run. Never fails: without a record nothing is noted.
    void note(const std::string& folder);

private:
    std::string m_path;
    std::vector<std::string> m_unreached;
    std::unordered_set<std::string> m_noted;
    UniqueFd m_fd;  // open for appending once something is noted
};

}  // namespace halvaro::fs
