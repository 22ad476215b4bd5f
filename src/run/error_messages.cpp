#include "run/error_messages.h"

namespace halvaro::run {

namespace {

// "<label><number>(text)", the number in brackets when `bracketed`; for one of
// the program's own conditions only "(text)".
std::string codeAndText(const fs::Error& error, const std::string& label, bool bracketed) {
    const std::string text = "(" + error.text() + ")";
    if (error.isOwn()) return text;
    const std::string number = std::to_string(error.nativeCode());
    return label + (bracketed ? "[" + number + "]" : number) + text;
}

}  // namespace

bool directoryCreationFailed(const fs::Error& error) {
    return error.failed() && !error.is(fs::ErrorKind::Exists) && !error.is(fs::ErrorKind::NotFound);
}

std::string targetFolderErrorMessage(const fs::Error& error) {
    return "Fehler! -> Erstelle Zielverzeichnis: " + codeAndText(error, "ErrorCode:  ", true);
}

std::string unpluggedDriveMessage(const std::string& path) {
    return "Fehler! -> Das Laufwerk des Zielordners " + path +
           " ist nicht angeschlossen: dort ist kein Laufwerk eingehängt. Bitte das Laufwerk "
           "anschließen und erneut starten.";
}

std::string baseFolderErrorMessage(const fs::Error& error) {
    return "Verzeichnis-Fehler: Ungültige Zeichen ? " + codeAndText(error, "ErrorCode:  ", false);
}

std::string copyErrorText(const fs::Error& error) { return codeAndText(error, "ErrorCode ", true); }

}  // namespace halvaro::run
