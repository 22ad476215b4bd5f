/*
 * Builds the German texts for folders, drives and files that failed, and decides which errors
 * after creating a folder count as a failure. The functions keep no state and only return text, so
 * showing or logging it is left to the caller. Both folder messages take the code and system text
 * from one helper.
 */
#include "run/error_messages.h"

#include "run/job_state.h"
#include "run/log_marks.h"

namespace halvaro::run {

namespace {

// "<label><number>(text)", the number in brackets when `bracketed`.
std::string codeAndText(const fs::Error& error, const std::string& label, bool bracketed) {
    const std::string number = std::to_string(error.code());
    // With code 13 and the label "ErrorCode:  " this gives "ErrorCode:  [13](text)" when bracketed
    // and "ErrorCode:  13(text)" otherwise.
    return label + (bracketed ? "[" + number + "]" : number) + "(" + error.text() + ")";
}

}  // namespace

bool directoryCreationFailed(const fs::Error& error) {
    // The two exempt kinds give false although the error did fail, so false alone does not prove
    // that the folder is there.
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

std::string otherDriveMessage(const std::string& path, const fs::DriveIdentity& before,
                              const fs::DriveIdentity& now) {
    return "Fehler! -> Der Zielordner " + path +
           " liegt auf einem anderen Laufwerk als bei der letzten Sicherung.\n"
           "Bisher: " +
           driveText(before) + "\nJetzt: " + driveText(now) +
           "\nIst das Laufwerk nicht angeschlossen oder die Freigabe nicht verbunden, landete "
           "die Sicherung sonst auf einem anderen Datenträger. Es wurde nichts angelegt.";
}

std::string baseFolderErrorMessage(const fs::Error& error) {
    return "Verzeichnis-Fehler: Ungültige Zeichen ? " + codeAndText(error, "ErrorCode:  ", false);
}

std::string errorLine(const std::string& path, int code, const std::string& text) {
    // kErrorMark already brings the bracket that opens before the path, so only the closing one is
    // added here.
    return kErrorMark + path + "] ErrorCode [" + std::to_string(code) + "](" + text + ")";
}

std::string errorLine(const std::string& path, const fs::Error& error) {
    return errorLine(path, error.code(), error.text());
}

}  // namespace halvaro::run
