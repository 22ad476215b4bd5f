// Formats a drive through UDisks2 on the system bus as the user it runs as and
// prints the outcome: the result code on the first line, the reason on the
// second. The UDisks test runs it as a plain user.
//   udisks_format_probe DEVICE MOUNT_POINT LABEL

#include <cstdio>

#include <QApplication>
#include <QDBusConnection>

#include "app/udisks_formatter.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: udisks_format_probe DEVICE MOUNT_POINT LABEL\n");
        return 2;
    }
    halvaro::fs::DriveInfo drive;
    drive.device = argv[1];
    drive.mountPoint = argv[2];
    halvaro::app::UDisksFormatter udisks(QDBusConnection::systemBus(), nullptr);
    if (!udisks.available()) {
        std::fprintf(stderr, "no UDisks2 on the system bus\n");
        return 2;
    }
    const halvaro::fs::FormatOutcome outcome =
        udisks.format(drive, halvaro::fs::FileSystemKind::Ext4, argv[3]);
    std::printf("%d\n%s\n", outcome.result, outcome.reason.c_str());
    return 0;
}
