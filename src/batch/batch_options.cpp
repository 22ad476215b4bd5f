#include "batch/batch_options.h"

namespace halvaro::batch {

BatchOptions parseBatchOptions(const std::vector<std::string>& arguments) {
    BatchOptions options;
    for (std::size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        if (const auto equals = argument.find('=');
            argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        std::string* target = name == "--settings" ? &options.settingsFile
                              : name == "--log"    ? &options.logFolder
                                                   : nullptr;
        if (target == nullptr) {
            options.error = "Unbekanntes Argument „" + argument + "“.";
            break;
        }
        if (!hasValue) {
            if (i + 1 == arguments.size()) {
                options.error = "Nach „" + name + "“ fehlt " +
                                (target == &options.settingsFile ? "die Datei." : "der Ordner.");
                break;
            }
            value = arguments[++i];
        }
        if (value.empty()) {
            options.error = "„" + name + "“ braucht einen nicht leeren Wert.";
        } else if (!target->empty()) {
            options.error = "„" + name + "“ darf nur einmal angegeben werden.";
        }
        *target = value;
    }
    return options;
}

const char* batchHelpText() {
    return "Aufruf: halvaro-batch [--settings DATEI] [--log ORDNER] [--help]\n"
           "\n"
           "Führt die gespeicherte Sicherung ohne Fenster aus, mit denselben Regeln wie\n"
           "das Programmfenster, und gibt am Ende das Protokoll aus.\n"
           "\n"
           "  --settings DATEI  die Einstellungen aus DATEI lesen\n"
           "                    (ohne diese Angabe: \"setup.qvs\" neben dem Programm;\n"
           "                    fehlt sie dort, gelten die Voreinstellungen)\n"
           "  --log ORDNER      das Protokoll zusätzlich als RTF-Datei in ORDNER speichern\n"
           "  --help            diese Hilfe anzeigen\n"
           "\n"
           "Relative Ordner in den Einstellungen gelten ab dem Ordner der\n"
           "Einstellungsdatei.\n"
           "\n"
           "Auf einem Terminal zeigt eine Zeile den Fortschritt: bearbeitete Dateien,\n"
           "verstrichene und voraussichtliche Gesamtzeit.\n"
           "\n"
           "Strg+C oder SIGTERM hält die Sicherung an wie STOPP im Fenster: das Protokoll\n"
           "wird noch ausgegeben (Rückgabewert 1). Ein zweites Mal beendet sofort.\n"
           "\n"
           "Rückgabewert:\n"
           "  0  jede Datei wurde kopiert oder nach Regel übersprungen\n"
           "  1  mindestens eine Datei wurde nicht kopiert (Fehler, gesperrt, angehalten)\n"
           "  2  die Sicherung konnte nicht starten (Aufruf, Einstellungen, Zielordner)\n";
}

}  // namespace halvaro::batch
