#pragma once

#include <string>

#include "run/backup_run.h"

namespace halvaro::batch {

// What halvaro-batch tells the desktop at the end of a run.
struct DesktopNotice {
    std::string summary;
    std::string body;
    bool critical = false;  // the run did not back up everything
};

// The notice for the run of the job in `settingsPath` that left `result` and
// ends halvaro-batch with `exitCode`; `reason` is what the run said when it
// could not start (empty otherwise).
DesktopNotice desktopNoticeFor(const std::string& settingsPath, const run::RunResult& result,
                               int exitCode, const std::string& reason);

// Whether a run ending with `exitCode` is told: a failure always, a good run
// when the job asks for it.
inline bool noticeWanted(int exitCode, bool successToo) { return exitCode != 0 || successToo; }

// Sends `notice` to the freedesktop notification service on the user's
// session bus. False when no bus or no service answers within a few seconds:
// nothing else changes then.
bool sendDesktopNotice(const DesktopNotice& notice);

}  // namespace halvaro::batch
