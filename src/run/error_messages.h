#pragma once

#include <string>

#include "fs/error.h"
#include "fs/file_system.h"

namespace halvaro::run {

// Whether the error read after creating a folder means the creation failed:
// anything but "already exists" and "not found".
bool directoryCreationFailed(const fs::Error& error);

// The message when the run's target folder cannot be created:
// "Fehler! -> Erstelle Zielverzeichnis: ErrorCode:  [code](system text)".
std::string targetFolderErrorMessage(const fs::Error& error);

// The message when a file's target base folder cannot be created:
// "Verzeichnis-Fehler: Ungültige Zeichen ? ErrorCode:  code(system text)".
std::string baseFolderErrorMessage(const fs::Error& error);

// The log line of a file or folder that failed: "Error [path] ErrorCode
// [code](text)", with the system's code or the program's own number.
std::string errorLine(const std::string& path, int code, const std::string& text);
// The same with `error`'s number and text.
std::string errorLine(const std::string& path, const fs::Error& error);

// A source folder that is not there (its drive not plugged in).
inline constexpr fs::Error kSourceFolderMissing = fs::Error::own(
    fs::ErrorKind::NotFound, 1013,
    "Der Quellordner fehlt (Laufwerk nicht angeschlossen?), nichts daraus gesichert");

// The message when no target folder is set at all.
inline constexpr const char* kEmptyTargetPathMessage =
    "Fehler! -> Kein Zielverzeichnis angegeben. Bitte einen Zielordner wählen.";

// The message when target path `path` lies on a removable drive that is not
// plugged in.
std::string unpluggedDriveMessage(const std::string& path);

// The message when target path `path` lies on file system `now`, not on
// `before`, where the job's last run put it; it names both.
std::string otherDriveMessage(const std::string& path, const fs::DriveIdentity& before,
                              const fs::DriveIdentity& now);

}  // namespace halvaro::run
