#pragma once

#include <string>
#include <utility>

#include <QDBusConnection>

#include "fs/drive.h"
#include "fs/drive_formatter.h"

class QWidget;

namespace halvaro::app {

// Formats through the UDisks2 service on a bus, which needs no root rights of
// this program (the service may ask the user through polkit). While the
// service works, a wait box modal on `owner` stands and the event loop goes on.
class UDisksFormatter final : public fs::DriveFormatter {
public:
    UDisksFormatter(QDBusConnection bus, QWidget* owner) : m_bus(std::move(bus)), m_owner(owner) {}

    // True when the UDisks2 service is present on the bus.
    bool available() override;

    // Unmounts `drive`, creates the file system of `kind` named `label` (owned
    // by the caller where the file system knows owners) and mounts it again
    // where UDisks mounts it (normally below /media/USER, named by the new
    // label or UUID), which the outcome names. Waits as long as the service
    // takes. A password request the user dismisses gives -2, missing rights
    // -3; a device the service does not know gives -1 with driveUnknown.
    fs::FormatOutcome format(const fs::DriveInfo& drive, fs::FileSystemKind kind,
                             const std::string& label) override;

private:
    QDBusConnection m_bus;
    QWidget* m_owner;
};

}  // namespace halvaro::app
