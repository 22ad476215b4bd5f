#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fs/drive.h"
#include "fs/drive_formatter.h"
#include "run/format_host.h"
#include "settings/backup_settings.h"

namespace halvaro::run {

// What the format step works with; everything must outlive the call.
struct FormatServices {
    FormatHost& host;
    // A system service that formats without root rights of this program
    // (UDisks2): taken whenever it is available.
    fs::DriveFormatter& service;
    // The system's own tools, run by this program: taken otherwise.
    fs::DriveFormatter& tools;
    // The folder of the job's settings file, the program's folder as the run
    // takes it (a trailing separator may stand). It is protected, and a
    // relative source folder counts from it. It need not hold the program
    // file, which fs::systemProtectedPlaces protects wherever it lies.
    std::string programFolder;
    // Told, after a completed format, the target path the job goes on with
    // (at the drive's new place when it moved): the job takes the new file
    // system as its target's drive without asking.
    std::function<void(const std::string& targetPath)> formatted = {};
};

// Every folder whose drive must survive a format: the system's places and the
// program file (fs::systemProtectedPlaces), the program folder and each ticked source
// folder of `settings` (Single and Multi), a relative one taken from
// `programFolder`.
std::vector<fs::ProtectedPlace> formatProtectedPlaces(const settings::TBackupSettings& settings,
                                                      const std::string& programFolder);

// Formats drive `ADrive` after the confirmation. Refuses, without asking and
// without touching anything, a drive that holds one of formatProtectedPlaces
// or that shows at a further place. Leaves alone a drive that changed while
// the confirmation stood open. Formats through `services.service` when it is
// available, else, or when the service does not know the drive, through
// `services.tools`. The result of the format maps as the system's format
// operation does: -1 error, -2 cancelled, -3 cannot be formatted give false,
// anything else true. `reason` (German) tells why it gave false and is empty
// otherwise; `mountedAt` names where the drive is mounted after a completed
// format and is empty otherwise.
bool FormatDrive(const fs::DriveInfo& ADrive, const settings::TBackupSettings& settings,
                 const FormatServices& services, std::string& reason, std::string& mountedAt);

// The whole work of a click on "Formatieren" (the window's handler of the
// same name calls it): the warning "Prüfen Sie
// unbedingt ..." (Cancel ends silently), the drive of the target path
// settings.Panel_Path ("Es konnte kein Laufwerk zum Formatieren gefunden
// werden." when there is none), then FormatDrive ("Das Formatieren war nicht
// erfolgreich." with the reason as details when it gives false). A completed
// format ends without a message, unless the drive came back at another place:
// then it says so and gives the target path's folder at the new place, which
// the caller takes as the target path. Settings and lists stay as they are.
std::optional<std::string> Panel_FormatDriveClick(const settings::TBackupSettings& settings,
                                                  const FormatServices& services);

}  // namespace halvaro::run
