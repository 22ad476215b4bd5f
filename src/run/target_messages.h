#pragma once

#include <string>

namespace halvaro::run {

// Whether the error code read after creating a folder means the creation
// failed: a code above 0 other than "already exists" and "not found".
bool directoryCreationFailed(int code);

// The message when the run's target folder cannot be created:
// "Fehler! -> Erstelle Zielverzeichnis: ErrorCode:  [code](system text)".
std::string targetFolderErrorMessage(int code);

// The message when a file's target base folder cannot be created:
// "Verzeichnis-Fehler: Ungültige Zeichen ? ErrorCode:  code(system text)".
std::string baseFolderErrorMessage(int code);

// The message when no target folder is set at all.
inline constexpr const char* kEmptyTargetPathMessage =
    "Fehler! -> Kein Zielverzeichnis angegeben. Bitte einen Zielordner wählen.";

}  // namespace halvaro::run
