#pragma once

#include <string>

#include <QDBusConnection>

#include "fs/drive.h"

namespace halvaro::app {

// True when the UDisks2 service is present on `bus`.
bool udisksRuns(const QDBusConnection& bus);

// Formats `drive` through the UDisks2 service on `bus`, which needs no root
// rights of this program (the service may ask the user through polkit):
// unmount, create the file system of `kind` named `label` (owned by the
// caller where the file system knows owners), mount again where UDisks
// mounts it, normally the former place. Waits as long as the service takes.
// Results as fs::formatDrive; a password request the user dismisses gives
// -2, missing rights -3.
fs::FormatOutcome formatThroughUDisks(const QDBusConnection& bus, const fs::DriveInfo& drive,
                                      fs::FileSystemKind kind, const std::string& label);

}  // namespace halvaro::app
