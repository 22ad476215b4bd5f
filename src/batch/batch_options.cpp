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
        if (argument == "--version") {
            options.version = true;
            continue;
        }
        if (argument == "--") {
            // The options end: what follows is the settings file, even if it begins with "-".
            if (i + 2 < arguments.size()) {
                options.error = "Nach „--“ steht nur die Einstellungsdatei.";
            } else if (i + 1 < arguments.size()) {
                if (!options.settingsFile.empty()) {
                    options.error = "Die Einstellungsdatei darf nur einmal angegeben werden.";
                }
                options.settingsFile = arguments[i + 1];
            }
            break;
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

std::string batchHelpText(const std::string& defaultSettings) {
    return "Aufruf: halvaro-batch [--settings DATEI] [--log ORDNER] [--help] [--version]\n"
           "                     [--] [DATEI]\n"
           "\n"
           "Führt die gespeicherte Sicherung ohne Fenster aus, mit denselben Regeln wie\n"
           "das Programmfenster, und gibt am Ende das Protokoll aus.\n"
           "\n"
           "  --settings DATEI  die Einstellungen aus DATEI lesen; ohne diese Angabe die\n"
           "                    Sicherung, die das Fenster speichert:\n"
           "                    " +
           defaultSettings +
           "\n"
           "  --log ORDNER      das Protokoll zusätzlich als RTF-Datei in ORDNER speichern\n"
           "  --help            diese Hilfe anzeigen\n"
           "  --version         die Version anzeigen\n"
           "  --                beendet die Optionen; danach folgt höchstens DATEI\n"
           "\n"
           "Relative Ordner in den Einstellungen (das vorgegebene Ziel „Backup/“) gelten\n"
           "ab dem persönlichen Ordner, wenn die Einstellungsdatei in ~/.config/halvaro/\n"
           "liegt, sonst ab dem Ordner der Einstellungsdatei.\n"
           "\n"
           "Auf einem Terminal zeigt eine Zeile den Fortschritt: bearbeitete Dateien,\n"
           "verstrichene und voraussichtliche Gesamtzeit.\n"
           "\n"
           "Strg+C oder SIGTERM hält die Sicherung an wie STOPP im Fenster: das Protokoll\n"
           "wird noch ausgegeben (Rückgabewert 1). Ein zweites Mal beendet sofort.\n"
           "Läuft dieselbe Sicherung schon (im Fenster oder zeitgesteuert), startet sie\n"
           "kein zweites Mal.\n"
           "\n"
           "Rückgabewert:\n"
           "  0  jede Datei wurde kopiert oder nach Regel übersprungen\n"
           "  1  mindestens eine Datei wurde nicht kopiert (Fehler, gesperrt, angehalten),\n"
           "     ein Quellordner fehlte, oder das Protokoll ließ sich nicht ausgeben\n"
           "  2  die Sicherung konnte nicht starten (Aufruf, Einstellungen, Zielordner,\n"
           "     keine gespeicherte Sicherung, kein Quellordner angehakt, läuft schon)\n";
}

}  // namespace halvaro::batch
