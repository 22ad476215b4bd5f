#pragma once

#include <memory>
#include <string>

#include "fs/drive.h"

namespace halvaro::fs {

// One way to put a new file system on a drive. The format step picks among
// them; each formats at once, without asking.
class DriveFormatter {
public:
    virtual ~DriveFormatter() = default;

    // True when this way can be taken now (its service runs, say).
    virtual bool available() = 0;

    // Formats `drive` with a new file system of `kind` named `label` and
    // mounts it again. The drive must have been checked with refusalReason
    // first. Results as formatDrive: -3 when the drive cannot be formatted
    // this way, -2 when the user cancelled a request of the system (a
    // password prompt), -1 when a step fails, else the kind created.
    virtual FormatOutcome format(const DriveInfo& drive, FileSystemKind kind,
                                 const std::string& label) = 0;
};

// The system's own tools, run by this process (formatDrive); always available.
std::unique_ptr<DriveFormatter> makeSystemToolsFormatter();

}  // namespace halvaro::fs
