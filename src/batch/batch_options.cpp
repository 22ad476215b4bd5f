/*
 * Turns the command line into BatchOptions and builds the German help, both from the one table in
 * batchOptionTable. parseBatchOptions walks the arguments once, finds each option through
 * optionNamed and lets the type of the row's target decide whether a flag is set or a text is
 * taken. takeSettingsFile and setValue store the texts and return a German sentence on bad input,
 * an empty string on success. The first error ends the walk; fields filled before it keep their
 * values, so a caller has to look at error first.
 */
#include "batch/batch_options.h"

#include <algorithm>

namespace halvaro::batch {

namespace {

constexpr std::string_view kProgram = "halvaro-batch";
// Applies to the call line of the help alone; the option texts and paragraphs carry their own line
// breaks.
constexpr std::size_t kLineWidth = 80;

// The row that names `name`; null for none.
const BatchOption* optionNamed(std::string_view name) {
    // A name has to match whole, so a shortened `--set` finds nothing. The pointer stays valid
    // because the table is static.
    for (const BatchOption& option : batchOptionTable()) {
        if (std::find(option.names.begin(), option.names.end(), name) != option.names.end()) {
            return &option;
        }
    }
    return nullptr;
}

std::string quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

// Takes `file`, an argument that is no option, as the settings file.
std::string takeSettingsFile(const std::string& file, BatchOptions& options) {
    if (file.empty()) return "Die Einstellungsdatei braucht einen nicht leeren Namen.";
    // The field is shared with --settings, so `--settings a b` fails here just as `a b` does. A
    // non-empty text is the only mark of an earlier file, which is why an empty name is refused
    // first.
    if (!options.settingsFile.empty()) {
        return "Die Einstellungsdatei darf nur einmal angegeben werden.";
    }
    options.settingsFile = file;
    return {};
}

// Sets the text of `option`, named `name` in the arguments, to `value`.
std::string setValue(const BatchOption& option, std::string_view name, const std::string& value,
                     BatchOptions& options) {
    // std::get throws for the row of a switch; parseBatchOptions calls this only after get_if
    // found no bool target.
    std::string& text = options.*std::get<std::string BatchOptions::*>(option.target);
    if (value.empty()) return quoted(name) + " braucht einen nicht leeren Wert.";
    if (!text.empty()) return quoted(name) + " darf nur einmal angegeben werden.";
    text = value;
    return {};
}

// `words` joined by blanks into lines of kLineWidth at most, each after the
// first indented by `indent` blanks.
std::string wrapped(const std::vector<std::string>& words, std::size_t indent) {
    std::string text;
    std::size_t column = 0;
    for (const std::string& word : words) {
        // The 1 is the blank before the word. With indent 22, a line filled to column 69 and the
        // 16 characters of "[--accept-drive]" would reach 86, so the word starts a new line. A
        // word right after the indent is not moved again, however long it is, as that would only
        // leave a blank line.
        if (column > indent && column + 1 + word.size() > kLineWidth) {
            text += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > 0) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
    }
    return text + "\n";
}

// The first name with its value, as in "--log ORDNER"; other spellings are added by batchHelpText.
std::string synopsis(const BatchOption& option) {
    std::string text(option.names.front());
    if (!option.valueName.empty()) text += " " + std::string(option.valueName);
    return text;
}

}  // namespace

const std::vector<BatchOption>& batchOptionTable() {
    using O = BatchOptions;
    // A new row is enough for both the parser and the help. Fields follow the order of
    // BatchOption, and the type of the member pointer makes the row a switch or an option with a
    // value. Help lines are parted by a newline with none at the end, since batchHelpText indents
    // after each newline and adds the last one itself.
    static const std::vector<BatchOption> table = {
        {{"--settings"},
         &O::settingsFile,
         "DATEI",
         "die Datei",
         "die Sicherung aus DATEI ausführen (ebenso DATEI allein, ohne\n"
         "--settings); ohne sie die Sicherung des Fensters (unten)"},
        {{"--log"},
         &O::logFolder,
         "ORDNER",
         "der Ordner",
         "das Protokoll zusätzlich als RTF-Datei in ORDNER speichern"},
        {{"--probelauf", "-n", "--dry-run"},
         &O::trial,
         "",
         "",
         "Probelauf: zeigt Datei für Datei, was die Sicherung täte,\n"
         "mit ihren Zahlen, schreibt aber nichts (kein Ordner, keine\n"
         "Datei am Ziel, keine Einstellungen)"},
        {{"--accept-drive"},
         &O::acceptDrive,
         "",
         "",
         "das Laufwerk, auf dem der Zielordner jetzt liegt, für diese\n"
         "Sicherung annehmen (nach einem Wechsel des Laufwerks)"},
        {{"--status"},
         &O::status,
         "",
         "",
         "den letzten Lauf der Sicherung zeigen, statt sie auszuführen\n"
         "(Rückgabewert 0, wenn er fehlerfrei endete, sonst 1)"},
        {{"--kopien-pruefen"},
         &O::verifyCopies,
         "",
         "",
         "jede Kopie vom Ziellaufwerk zurücklesen und prüfen, auch wenn\n"
         "„Kopien prüfen“ in der Sicherung aus ist"},
        {{"--sicherung-pruefen"},
         &O::checkBackup,
         "",
         "",
         "statt einer Sicherung die vorhandene Sicherung prüfen: jede Datei\n"
         "ihrer Prüfsummenliste vom Laufwerk lesen und vergleichen"},
        {{"--help", "-h"}, &O::help, "", "", "diese Hilfe anzeigen"},
        {{"--version"}, &O::version, "", "", "die Version anzeigen"},
    };
    return table;
}

BatchOptions parseBatchOptions(const std::vector<std::string>& arguments) {
    BatchOptions options;
    for (std::size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        // Two or more arguments after `--` are an error, exactly one is the file, and a `--` at
        // the very end changes nothing.
        if (argument == "--") {
            // The options end: what follows is the settings file, even if it begins with "-".
            if (i + 2 < arguments.size()) {
                options.error = "Nach „--“ steht nur die Einstellungsdatei.";
            } else if (i + 1 < arguments.size()) {
                options.error = takeSettingsFile(arguments[i + 1], options);
            }
            break;
        }
        // An empty argument also comes here and is refused by takeSettingsFile. A lone "-" does
        // not: it is looked up as an option and reported as unknown.
        if (!argument.starts_with('-')) {
            options.error = takeSettingsFile(argument, options);
            continue;
        }
        // Only long names take `=`, and the first one splits: `--log=a=b` gives the value "a=b".
        // For `-n=1` the whole argument is the name, which no row has.
        const std::size_t equals =
            argument.starts_with("--") ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const BatchOption* option = optionNamed(name);
        if (option == nullptr) {
            options.error = "Unbekanntes Argument " + quoted(argument) + ".";
            break;
        }
        const bool withValue = equals != std::string::npos;
        if (const auto* flag = std::get_if<bool BatchOptions::*>(&option->target)) {
            if (withValue) {
                options.error = quoted(name) + " erwartet keinen Wert.";
            } else {
                // Repeating a switch is no error, unlike repeating an option with a value.
                options.*(*flag) = true;
            }
        } else if (withValue) {
            options.error = setValue(*option, name, argument.substr(equals + 1), options);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value even if it begins with "-": `--log --status` names a
            // folder "--status". Advancing i keeps the loop from reading it again as an argument.
            options.error = setValue(*option, name, arguments[++i], options);
        } else {
            options.error = "Nach " + quoted(name) + " fehlt " + std::string(option->missing) + ".";
        }
    }
    return options;
}

std::string batchHelpText(const std::string& defaultSettings) {
    const std::string call = "Aufruf: " + std::string(kProgram);
    std::vector<std::string> words = {call};
    std::size_t column = 0;
    for (const BatchOption& option : batchOptionTable()) {
        // Each bracketed option is one word for wrapped, so a line never breaks between a name and
        // its value.
        words.push_back("[" + synopsis(option) + "]");
        // Sizes count bytes, so the columns line up only while names and value names stay ASCII.
        column = std::max(column, synopsis(option).size());
    }
    words.emplace_back("[--] [DATEI]");  // one unit: the file follows the end of the options
    std::string text = wrapped(words, call.size() + 1);
    text +=
        "\n"
        "Führt die gespeicherte Sicherung ohne Fenster aus, mit denselben Regeln wie\n"
        "das Programmfenster, und gibt am Ende das Protokoll aus.\n"
        "\n";
    // Two blanks, the names, two blanks, then the help at one column for all.
    column += 4;
    for (const BatchOption& option : batchOptionTable()) {
        // With "--sicherung-pruefen" as the longest synopsis (19), column is 23. "  --help, -h"
        // takes 12 and gets 11 blanks; "  --probelauf, -n, --dry-run" takes 28, so its help begins
        // on the next line.
        std::string names = "  " + synopsis(option);
        for (std::size_t n = 1; n < option.names.size(); ++n) {
            names += ", " + std::string(option.names[n]);
        }
        std::string help(option.help);
        // Indents every help line after the first; the search resumes behind the newline just
        // handled, so it ends after the last one.
        for (std::size_t at = help.find('\n'); at != std::string::npos;
             at = help.find('\n', at + 1)) {
            help.insert(at + 1, column, ' ');
        }
        // Names too long for the column stand on a line of their own.
        text += names +
                (names.size() < column ? std::string(column - names.size(), ' ')
                                       : "\n" + std::string(column, ' ')) +
                help + "\n";
    }
    // The 4 is the width of "  --"; column is at least 4 here because of the addition above.
    text += "  --" + std::string(column - 4, ' ') +
            "beendet die Optionen; danach folgt höchstens DATEI\n"
            "\n"
            "Ohne DATEI gilt die Sicherung des Fensters:\n  " +
            defaultSettings +
            "\n"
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
            "Mit „Kopien prüfen“ in der Sicherung oder mit --kopien-pruefen wird jede\n"
            "Kopie vor dem Veröffentlichen vom Ziellaufwerk zurückgelesen und verglichen;\n"
            "jede Sicherung (der Zielordner oder sein Datumsordner) erhält die Liste\n"
            "Halvaro-Pruefsummen.xxh128, die auch „xxh128sum -c“ prüfen kann.\n"
            "--sicherung-pruefen prüft die Sicherung (mit Datumsordnern den neuesten mit\n"
            "Liste) und gibt 0 zurück, wenn jede Datei der Liste unverändert ist, sonst 1.\n"
            "\n"
            "Rückgabewert:\n"
            "  0  jede Datei wurde kopiert oder nach Regel übersprungen\n"
            "  1  mindestens eine Datei wurde nicht kopiert (Fehler, gesperrt, angehalten),\n"
            "     ein Quellordner fehlte, oder eine Ausgabe ließ sich nicht schreiben\n"
            "  2  die Sicherung konnte nicht starten (Aufruf, Einstellungen, Zielordner,\n"
            "     keine gespeicherte Sicherung, kein Quellordner angehakt, läuft schon)\n"
            "Ein Probelauf gibt den Wert zurück, den die Sicherung gäbe, die er zeigt.\n";
    return text;
}

}  // namespace halvaro::batch
