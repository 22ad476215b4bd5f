#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fs/file_system.h"
#include "run/clock.h"
#include "run/run_counters.h"
#include "run/run_host.h"

namespace halvaro::run {

struct RunResult;

// One run of a job as its state keeps it.
struct LastRun {
    LocalDateTime start;
    LocalDateTime end;
    RunEnd ending = RunEnd::Completed;
    int exitCode =
        0;  // as halvaro-batch ends: 0 all done, 1 files failed or stopped, 2 not started
    RunCounters counters;
    std::int32_t failures = 0;  // files and folders not backed up (failureCount)
    friend bool operator==(const LastRun&, const LastRun&) = default;
};

// What a job keeps between its runs, in the user's state folder: never in the
// job file, which a user may share or keep read-only.
struct JobState {
    // The file system the target lay on in the last run that reached it, and
    // that target's whole path (ending in a separator).
    fs::DriveIdentity drive;
    std::string drivePath;
    std::optional<LastRun> lastRun;
    // The end of the last run that ended with exit code 0.
    std::optional<LocalDateTime> lastGoodEnd;
    friend bool operator==(const JobState&, const JobState&) = default;
};

// The state as the file holds it: "key=value" lines.
std::string jobStateText(const JobState& state);

// The state from `text`; what is damaged or unknown is left at its default.
JobState parseJobState(std::string_view text);

// The state file of job `jobName` (settings::jobRunName); empty when the
// user has no state folder.
std::string jobStatePath(fs::FileSystem& fileSystem, const std::string& jobName);

// The state of job `jobName`; an empty state when it has none yet or it
// cannot be read.
JobState loadJobState(fs::FileSystem& fileSystem, const std::string& jobName);

// Writes the state of job `jobName` whole, or leaves the old file as it was.
fs::Error saveJobState(fs::FileSystem& fileSystem, const std::string& jobName,
                       const JobState& state);

// Notes in `state` the run that began at `start`, ended at `end` and left `result`.
void recordRun(JobState& state, const RunResult& result, const LocalDateTime& start,
               const LocalDateTime& end);

// One line on the job's last run for the user: "Noch keine Sicherung", or
// "Letzte Sicherung: 04.01.2027 07:01, ohne Fehler" / "…, 3 Fehler" /
// "…, angehalten" / "…, nicht gestartet".
std::string lastRunLine(const JobState& state);

// Whole days from the end of the last good run to `now`; none when there was
// no good run.
std::optional<std::int64_t> daysSinceLastGoodRun(const JobState& state, const LocalDateTime& now);

// The warning when the last good run is more than `limitDays` days before
// `now` (or there was none, though the job ran); empty otherwise.
std::string staleBackupWarning(const JobState& state, const LocalDateTime& now, int limitDays);

// Takes the file system that holds `targetPath` now as the drive of job
// `jobName`'s target (after a format made by this program).
fs::Error rememberTargetDrive(fs::FileSystem& fileSystem, const std::string& jobName,
                              const std::string& targetPath);

// How the user knows `drive`: "/dev/sdb1 (ext4, UUID 1234-ABCD)".
std::string driveText(const fs::DriveIdentity& drive);

}  // namespace halvaro::run
