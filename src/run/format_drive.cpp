#include "run/format_drive.h"

#include <optional>

#include "fs/path_style.h"

namespace halvaro::run {

namespace {

bool sameDriveStillThere(const fs::DriveInfo& drive) {
    const std::optional<fs::DriveInfo> now = fs::findDrive(drive.mountPoint);
    return now && now->device == drive.device && now->mountPoint == drive.mountPoint &&
           now->deviceNumber == drive.deviceNumber &&
           now->fileSystemNumber == drive.fileSystemNumber &&
           now->otherMountPoints == drive.otherMountPoints;
}

fs::FormatOutcome formatStep(const fs::DriveInfo& drive, const settings::TBackupSettings& settings,
                             const FormatServices& services) {
    if (std::string refusal =
            fs::refusalReason(drive, formatProtectedPlaces(settings, services.programFolder));
        !refusal.empty()) {
        return {fs::kFormatImpossible, refusal};
    }
    const std::optional<FormatRequest> request = services.host.confirmFormat(drive);
    if (!request) return {fs::kFormatCancelled, "Das Formatieren wurde abgebrochen."};
    // The dialog may have stood open a long time: a drive swapped meanwhile
    // could even have taken over the device name. Format only the one confirmed.
    if (!sameDriveStillThere(drive)) {
        return {fs::kFormatError, "Das Laufwerk " + drive.device +
                                      " hat sich seit der Bestätigung geändert und wurde nicht "
                                      "formatiert."};
    }
    // The service formats without root rights of our own; without it the tools run directly.
    fs::DriveFormatter& formatter =
        services.service.available() ? services.service : services.tools;
    return formatter.format(drive, request->kind, request->label);
}

}  // namespace

std::vector<fs::ProtectedPlace> formatProtectedPlaces(const settings::TBackupSettings& settings,
                                                      const std::string& programFolder) {
    std::vector<fs::ProtectedPlace> places = fs::systemProtectedPlaces();
    std::string program = programFolder;
    if (program.size() > 1 && program.back() == '/') program.pop_back();
    places.push_back({program, "der Programmordner " + program});
    const std::string base = fs::withTrailingSeparator(program, fs::PathStyle::Posix);
    for (const settings::EntryList* list :
         {&settings.CheckListBox_SourceDirs_Single, &settings.CheckListBox_SourceDirs_Multi}) {
        for (const settings::TListEntry& entry : *list) {
            if (!entry.Checked || entry.Text.empty()) continue;
            const std::string path = entry.Text.front() == '/' ? entry.Text : base + entry.Text;
            places.push_back({path, "der Quellordner " + entry.Text});
        }
    }
    return places;
}

bool FormatDrive(const fs::DriveInfo& ADrive, const settings::TBackupSettings& settings,
                 const FormatServices& services, std::string& reason) {
    const fs::FormatOutcome outcome = formatStep(ADrive, settings, services);
    switch (outcome.result) {
        case fs::kFormatError:
        case fs::kFormatCancelled:
        case fs::kFormatImpossible:
            reason = outcome.reason;
            return false;
        default:
            reason.clear();
            return true;
    }
}

void formatDriveClick(const settings::TBackupSettings& settings, const FormatServices& services) {
    if (!services.host.confirmWarning(
            "Prüfen Sie unbedingt im folgenden Dialog das zu formatierende Laufwerk !")) {
        return;
    }
    const std::optional<fs::DriveInfo> drive = fs::findDrive(settings.Panel_Path);
    if (!drive) {
        services.host.showMessage("Es konnte kein Laufwerk zum Formatieren gefunden werden.", {});
        return;
    }
    std::string reason;
    if (!FormatDrive(*drive, settings, services, reason)) {
        services.host.showMessage("Das Formatieren war nicht erfolgreich.", reason);
    }
}

}  // namespace halvaro::run
