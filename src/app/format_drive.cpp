#include "app/format_drive.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include "app/format_confirm_dialog.h"
#include "app/udisks_format.h"

namespace halvaro::app {

namespace {

std::string programFolder() {
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

// Every folder whose drive must survive: the system's, the program's and the
// ticked source folders (a relative one counts from the program's folder).
std::vector<fs::ProtectedPlace> protectedPlaces(const settings::TBackupSettings& settings) {
    std::vector<fs::ProtectedPlace> places = fs::systemProtectedPlaces();
    const std::string program = programFolder();
    places.push_back({program, "der Programmordner " + program});
    for (const settings::EntryList* list :
         {&settings.CheckListBox_SourceDirs_Single, &settings.CheckListBox_SourceDirs_Multi}) {
        for (const settings::TListEntry& entry : *list) {
            if (!entry.Checked || entry.Text.empty()) continue;
            const std::string path =
                entry.Text.front() == '/' ? entry.Text : program + "/" + entry.Text;
            places.push_back({path, "der Quellordner " + entry.Text});
        }
    }
    return places;
}

bool sameDriveStillThere(const fs::DriveInfo& drive) {
    const std::optional<fs::DriveInfo> now = fs::findDrive(drive.mountPoint);
    return now && now->device == drive.device && now->mountPoint == drive.mountPoint &&
           now->deviceNumber == drive.deviceNumber &&
           now->fileSystemNumber == drive.fileSystemNumber &&
           now->otherMountPoints == drive.otherMountPoints;
}

fs::FormatOutcome formatStep(QWidget* parent, const fs::DriveInfo& drive,
                             const settings::TBackupSettings& settings, FormatDialogs& dialogs) {
    if (std::string refusal = fs::refusalReason(drive, protectedPlaces(settings));
        !refusal.empty()) {
        return {fs::kFormatImpossible, refusal};
    }
    const std::optional<FormatRequest> request = dialogs.confirmFormat(parent, drive);
    if (!request) return {fs::kFormatCancelled, "Das Formatieren wurde abgebrochen."};
    // The dialog may have stood open a long time: a drive swapped meanwhile
    // could even have taken over the device name. Format only the one confirmed.
    if (!sameDriveStillThere(drive)) {
        return {fs::kFormatError, "Das Laufwerk " + drive.device +
                                      " hat sich seit der Bestätigung geändert und wurde nicht "
                                      "formatiert."};
    }
    // UDisks formats without root rights of our own; without it the tools run directly.
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (udisksRuns(bus)) return formatThroughUDisks(bus, drive, request->kind, request->label);
    return fs::formatDrive(drive, request->kind, request->label);
}

}  // namespace

bool QtFormatDialogs::confirmWarning(QWidget* parent, const QString& text) {
    return QMessageBox::warning(parent, QApplication::applicationDisplayName(), text,
                                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<FormatRequest> QtFormatDialogs::confirmFormat(QWidget* parent,
                                                            const fs::DriveInfo& drive) {
    FormatConfirmDialog dialog(drive, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.request();
}

void QtFormatDialogs::showMessage(QWidget* parent, const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    box.setInformativeText(details);
    box.exec();
}

bool FormatDrive(QWidget* parent, const fs::DriveInfo& ADrive,
                 const settings::TBackupSettings& settings, FormatDialogs& dialogs,
                 std::string& reason) {
    const fs::FormatOutcome outcome = formatStep(parent, ADrive, settings, dialogs);
    reason = outcome.reason;
    switch (outcome.result) {
        case fs::kFormatError:
        case fs::kFormatCancelled:
        case fs::kFormatImpossible:
            return false;
        default:
            return true;
    }
}

void formatDriveClick(QWidget* parent, const settings::TBackupSettings& settings,
                      FormatDialogs& dialogs) {
    if (!dialogs.confirmWarning(
            parent,
            QStringLiteral(
                "Prüfen Sie unbedingt im folgenden Dialog das zu formatierende Laufwerk !"))) {
        return;
    }
    const std::optional<fs::DriveInfo> drive = fs::findDrive(settings.Panel_Path);
    if (!drive) {
        dialogs.showMessage(
            parent, QStringLiteral("Es konnte kein Laufwerk zum Formatieren gefunden werden."), {});
        return;
    }
    std::string reason;
    if (!FormatDrive(parent, *drive, settings, dialogs, reason)) {
        dialogs.showMessage(parent, QStringLiteral("Das Formatieren war nicht erfolgreich."),
                            QString::fromStdString(reason));
    }
}

}  // namespace halvaro::app
