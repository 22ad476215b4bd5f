/*
 * Takes a click on the format button from the warning to the drive's new mount point. The click
 * handler finds the drive of the target path, FormatDrive turns the outcome into true or false
 * with a reason, and formatStep does the work in a fixed order: refuse, confirm, look again,
 * format. The settings are only read; a target path that moved goes back to the caller as the
 * result and through services.formatted.
 */
#include "run/format_drive.h"

#include <optional>

#include "fs/path_style.h"

namespace halvaro::run {

namespace {

bool sameDriveStillThere(const fs::DriveInfo& drive) {
    const std::optional<fs::DriveInfo> now = fs::findDrive(drive.mountPoint);
    // The device name alone is not enough, since another drive can take it over; the numbers tell
    // the two apart. The mount point is compared as well, because the lookup goes by path.
    return now && now->device == drive.device && now->mountPoint == drive.mountPoint &&
           now->deviceNumber == drive.deviceNumber &&
           now->fileSystemNumber == drive.fileSystemNumber &&
           now->otherMountPoints == drive.otherMountPoints;
}

fs::FormatOutcome formatStep(const fs::DriveInfo& drive, const settings::TBackupSettings& settings,
                             const FormatServices& services) {
    // An empty refusal means that nothing stands against the format. This comes before the dialog,
    // so the user is never asked to confirm a drive that would be refused anyway.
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
    if (!services.service.available()) {
        return services.tools.format(drive, request->kind, request->label);
    }
    fs::FormatOutcome outcome = services.service.format(drive, request->kind, request->label);
    if (outcome.driveUnknown) {
        // A service without udev sees no drive at all; the tools may still do it.
        fs::FormatOutcome direct = services.tools.format(drive, request->kind, request->label);
        // Only when the tools cannot format it either are both reasons joined; any other result of
        // theirs, success or error, is returned as it is.
        if (direct.result == fs::kFormatImpossible) {
            direct.reason = outcome.reason + " " + direct.reason +
                            " Ohne UDisks kann nur ein Administrator (root) das Laufwerk "
                            "formatieren.";
        }
        return direct;
    }
    return outcome;
}

// `folder` (below drive.mountPoint) on the drive mounted at `mountedAt` now.
std::string sameFolderBelow(const fs::DriveInfo& drive, const std::string& mountedAt,
                            const std::string& targetPath) {
    // Only the mount point's length is used, so drive.folder must begin with it.
    // "/media/stick/backup" on a drive now at "/media/stick1" becomes "/media/stick1/backup"; a
    // trailing slash of the target path is put back below.
    std::string moved = mountedAt + drive.folder.substr(drive.mountPoint.size());
    if (targetPath.ends_with('/') && !moved.ends_with('/')) moved += '/';
    return moved;
}

}  // namespace

std::vector<fs::ProtectedPlace> formatProtectedPlaces(const settings::TBackupSettings& settings,
                                                      const std::string& programFolder) {
    std::vector<fs::ProtectedPlace> places = fs::systemProtectedPlaces();
    std::string program = programFolder;
    // The root folder "/" keeps its slash, as it would otherwise become an empty path.
    if (program.size() > 1 && program.back() == '/') program.pop_back();
    places.push_back({program, "der Programmordner " + program});
    const std::string base = fs::withTrailingSeparator(program, fs::PathStyle::Posix);
    for (const settings::EntryList* list :
         {&settings.CheckListBox_SourceDirs_Single, &settings.CheckListBox_SourceDirs_Multi}) {
        for (const settings::TListEntry& entry : *list) {
            // The test for empty text must stay ahead of front(), which is undefined on an empty
            // string.
            if (!entry.Checked || entry.Text.empty()) continue;
            // With the program folder "/opt/tool/", the entry "Daten" protects "/opt/tool/Daten",
            // while the reason names the entry as it stands in the list.
            const std::string path = entry.Text.front() == '/' ? entry.Text : base + entry.Text;
            places.push_back({path, "der Quellordner " + entry.Text});
        }
    }
    return places;
}

bool FormatDrive(const fs::DriveInfo& ADrive, const settings::TBackupSettings& settings,
                 const FormatServices& services, std::string& reason, std::string& mountedAt) {
    const fs::FormatOutcome outcome = formatStep(ADrive, settings, services);
    // Cleared before the cases part, so that no failure leaves an old place behind.
    mountedAt.clear();
    switch (outcome.result) {
        case fs::kFormatError:
        case fs::kFormatCancelled:
        case fs::kFormatImpossible:
            reason = outcome.reason;
            return false;
        default:
            reason.clear();
            // An outcome without a mount point counts as mounted where the drive was before.
            mountedAt = outcome.mountPoint.empty() ? ADrive.mountPoint : outcome.mountPoint;
            return true;
    }
}

// No value means that the target path stays as it is: after a cancel or a failure, but also after
// a format that left the drive at its place. A caller that must know of the completed format
// learns it from services.formatted.
std::optional<std::string> Panel_FormatDriveClick(const settings::TBackupSettings& settings,
                                                  const FormatServices& services) {
    if (!services.host.confirmWarning(
            "Prüfen Sie unbedingt im folgenden Dialog das zu formatierende Laufwerk !")) {
        return std::nullopt;
    }
    const std::optional<fs::DriveInfo> drive = fs::findDrive(settings.Panel_Path);
    if (!drive) {
        services.host.showMessage("Es konnte kein Laufwerk zum Formatieren gefunden werden.", {});
        return std::nullopt;
    }
    std::string reason;
    std::string mountedAt;
    if (!FormatDrive(*drive, settings, services, reason, mountedAt)) {
        services.host.showMessage("Das Formatieren war nicht erfolgreich.", reason);
        return std::nullopt;
    }
    // `drive` still holds the state from before the format, which is what makes the move visible
    // here.
    if (mountedAt == drive->mountPoint) {
        if (services.formatted) services.formatted(settings.Panel_Path);
        return std::nullopt;
    }
    // The old place would be made again on the system disk by the next run.
    std::string moved = sameFolderBelow(*drive, mountedAt, settings.Panel_Path);
    // Told ahead of the message, so the job already has the new path while the box stands open.
    if (services.formatted) services.formatted(moved);
    services.host.showMessage("Das Laufwerk ist nach dem Formatieren unter " + mountedAt +
                                  " eingehängt. Der Zielordner ist jetzt " + moved + ".",
                              {});
    return moved;
}

}  // namespace halvaro::run
