#pragma once

#include <string>

#include "fs/error.h"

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

// How a failed copy names its error in the log: "ErrorCode [code](system
// text)"; one of the program's own conditions, which has no number, as
// "(text)".
std::string copyErrorText(const fs::Error& error);

// The message when no target folder is set at all.
inline constexpr const char* kEmptyTargetPathMessage =
    "Fehler! -> Kein Zielverzeichnis angegeben. Bitte einen Zielordner wählen.";

// The message when target path `path` lies on a removable drive that is not
// plugged in.
std::string unpluggedDriveMessage(const std::string& path);

}  // namespace halvaro::run
