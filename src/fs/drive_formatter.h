#pragma once

#include <memory>
#include <string>
#include <utility>

#include "fs/drive.h"
#include "fs/file_system_kind.h"

namespace halvaro::fs {

// Result codes of a format, as the system's format operation gives them.
inline constexpr int kFormatError = -1;
inline constexpr int kFormatCancelled = -2;
inline constexpr int kFormatImpossible = -3;

// The outcome of a format: `result` is one of the codes above, or on success
// the kind created (0 or more); `reason` says in German why it failed.
struct FormatOutcome {
    FormatOutcome() = default;
    FormatOutcome(int result_, std::string reason_, std::string mountPoint_ = {})
        : result(result_), reason(std::move(reason_)), mountPoint(std::move(mountPoint_)) {}

    int result = kFormatError;
    std::string reason;
    // After a completed format: where the drive is mounted now. A service may
    // mount it again at a place of its own choosing.
    std::string mountPoint;
    // The way taken does not know the drive at all (a service without udev):
    // nothing was done, another way may still work.
    bool driveUnknown = false;
};

// One way to put a new file system on a drive. The format step picks among
// them; each formats at once, without asking.
class DriveFormatter {
public:
    virtual ~DriveFormatter() = default;

    // True when this way can be taken now (its service runs, say).
    virtual bool available() = 0;

    // Formats `drive` with a new file system of `kind` named `label` and
    // mounts it again. The drive must have been checked with refusalReason
    // first. -3 when the drive cannot be formatted this way, -2 when the user
    // cancelled a request of the system (a password prompt), -1 when a step
    // fails, else the kind created.
    virtual FormatOutcome format(const DriveInfo& drive, FileSystemKind kind,
                                 const std::string& label) = 0;
};

// The system's own tools, run by this process; always available. Its format
// unmounts the drive, creates the new file system (owned by the calling user)
// and mounts it again at its mount point with its former options. -3 when
// this process may not write the device, -1 when a step fails (the drive is
// mounted again where that still works).
std::unique_ptr<DriveFormatter> makeSystemToolsFormatter();

}  // namespace halvaro::fs
