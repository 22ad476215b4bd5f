/*
 * Tells real folder creation failures from harmless codes and builds the German error texts from a
 * code and its system text.
 */
#include "run/target_messages.h"

#include <cerrno>

#include "fs/file_system.h"

namespace halvaro::run {

// Zero and negative codes give false as well.
bool directoryCreationFailed(int code) { return code > 0 && code != EEXIST && code != ENOENT; }

std::string targetFolderErrorMessage(int code) {
    return std::string("Fehler! -> Erstelle Zielverzeichnis: ErrorCode: ") + " [" +
           std::to_string(code) + "](" + fs::SystemErrorText(code) + ")";
}

std::string baseFolderErrorMessage(int code) {
    return std::string("Verzeichnis-Fehler: Ungültige Zeichen ? ErrorCode: ") + " " +
           std::to_string(code) + "(" + fs::SystemErrorText(code) + ")";
}

}  // namespace halvaro::run
