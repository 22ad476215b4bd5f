#pragma once

#include <string>
#include <utility>

#include <QDBusConnection>

#include "fs/drive.h"
#include "fs/drive_formatter.h"

namespace halvaro::app {

// Formats through the UDisks2 service on a bus, which needs no root rights of
// this program (the service may ask the user through polkit).
class UDisksFormatter final : public fs::DriveFormatter {
public:
    explicit UDisksFormatter(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // True when the UDisks2 service is present on the bus.
    bool available() override;

    // Unmounts `drive`, creates the file system of `kind` named `label` (owned
    // by the caller where the file system knows owners) and mounts it again
    // where UDisks mounts it, normally the former place. Waits as long as the
    // service takes. A password request the user dismisses gives -2, missing
    // rights -3.
    fs::FormatOutcome format(const fs::DriveInfo& drive, fs::FileSystemKind kind,
                             const std::string& label) override;

private:
    QDBusConnection m_bus;
};

}  // namespace halvaro::app
