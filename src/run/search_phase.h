#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/file_list.h"
#include "fs/file_system.h"
#include "run/file_collection.h"
#include "run/run_control.h"
#include "run/run_log.h"
#include "run/run_progress.h"
#include "run/run_services.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// The search phase of a run: the collection of the files to copy, then the
// exclusion filter, each with its lines in the run's log.
class SearchPhase {
public:
    // Writes to the run's `log`, and counts the source folders left out
    // (missing, unreadable, or with a path too long) in `leftOutCount`.
    SearchPhase(RunServices& services, settings::TBackupSettings& settings, RunProgress& progress,
                RunControl& control, RunLog& log, std::int32_t& leftOutCount);

    // Collects the files of `settings` and takes out the excluded ones; with
    // CheckBox_Debug the files found and those excluded go to the debug
    // trace too. Shows where the walk is at the search's display pace, ends
    // on STOPP and never enters the target folder. On a `target` that holds
    // files up to a size (FAT32), a line tells how many of the files are
    // larger; each fails on its own.
    fs::FileList run(const fs::TargetTraits& target);

private:
    // A folder the search had to leave out: one line in the error colour, and
    // the run no longer counts as complete.
    void leftOut(const std::string& folder, int code, const std::string& why);
    // Shows where the search is, at the pace of the search's display; tells of
    // folders left out; never enters the target folder; ends on STOPP.
    CollectionObserver searchObserver();
    void noteFilesTooLarge(const fs::FileList& files, const fs::TargetTraits& target);
    void debug(const std::vector<std::string>& lines);
    std::string now();

    RunServices& m_services;
    settings::TBackupSettings& m_settings;
    RunProgress& m_progress;
    RunControl& m_control;
    RunLog& m_log;
    std::int32_t& m_leftOutCount;
};

}  // namespace halvaro::run
