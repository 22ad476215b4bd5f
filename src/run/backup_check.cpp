/*
 * Rereads a finished backup, compares the hash of each listed file with the backup's checksum
 * list, and writes a German log with a summary. One click makes one Pass, which finds the backup's
 * folder, loads the list, sums up the sizes, reads the files in list order and reports the end to
 * the host. All this runs inside the click: letUserAct has the host process its events, and a
 * pause or stop click handled there sets marks that the Pass then reads. The marks, the running
 * flag and the progress belong to BackupCheck and outlive the Pass.
 */
#include "run/backup_check.h"

#include <cctype>
#include <deque>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "fs/content_hash.h"
#include "fs/path_style.h"
#include "run/checksum_list.h"
#include "run/date_time_format.h"
#include "run/error_messages.h"
#include "run/log_marks.h"
#include "run/printable.h"
#include "run/status_log.h"

namespace halvaro::run {
namespace {

// One read, 1 MiB: between two of them the user gets a chance to act.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// How far ahead of the file being read the check opens the next ones, so that
// the drive reads them meanwhile: a few files, and no more bytes than the
// system's cache gives up lightly.
constexpr std::size_t kFilesAhead = 8;
constexpr std::uint64_t kBytesAhead = std::uint64_t{16} << 20;

// A file of the list, opened for reading from the drive.
struct OpenedFile {
    // Without failure and with an empty `file` when the entry is not a file; checkFile therefore
    // looks at the entry's type first.
    fs::Error error;
    std::unique_ptr<fs::SourceFile> file;
    bool pastCache = false;
};

// How often, at most, the check lets the user act and shows how far it is.
constexpr std::int64_t kLookInterval = 50'000'000;  // 50 ms

// "YYYY_MM_DD", as the date folders of a run are named.
bool isDateFolderName(const std::string& name) {
    // The length comes first, as the fixed positions need it. Only the form is checked: 2024_99_99
    // passes too.
    if (name.size() != 10 || name[4] != '_' || name[7] != '_') return false;
    for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (std::isdigit(static_cast<unsigned char>(name[at])) == 0) return false;
    }
    return true;
}

// "<head> <tabs> [ <count> ]" as the summary's counter lines read.
std::string counterLine(std::string_view head, int tabs, std::int64_t count) {
    // Head "x:", two tabs and count 5 give "x:", a space, two tabs and " [ 5 ]".
    return std::string(head) + ' ' + std::string(static_cast<std::size_t>(tabs), '\t') + " [ " +
           std::to_string(count) + " ]";
}

}  // namespace

// One click that got past the marker: the check from the target folder to its report.
class BackupCheck::Pass {
public:
    Pass(BackupCheck& owner, const settings::TBackupSettings& settings, CheckResult& result)
        : m_owner(owner),
          m_services(owner.m_services),
          m_host(owner.m_services.host),
          m_settings(settings),
          m_result(result),
          m_log(result.log),
          m_counters(result.counters),
          m_progress(owner.m_progress) {
        // The progress belongs to the owner and still holds the figures of the check before.
        m_progress = RunProgress{};
    }

    void run() {
        m_start = m_services.clock.localNow();
        m_startCount = m_services.clock.monotonicNanoseconds();
        m_progress.showProgress = true;
        enterPhase(RunPhase::Preparing);
        m_log = {"", "Prüfung Start [" + formatDateTime(kLongStamp, m_start) + "]", ""};
        // Without a backup to check the log is emptied and the host gets no report; openBackup has
        // already shown the reason.
        if (!openBackup()) {
            m_log.clear();
            m_result.end = RunEnd::NotStarted;
            finish(nullptr);
            return;
        }
        m_log.push_back("Sicherung = " + printable(m_result.folder));
        m_log.push_back("");
        m_result.end = RunEnd::Completed;
        if (const fs::Error error = loadChecksumList(*m_root, m_base, true, m_list);
            error.is(fs::ErrorKind::NotFound)) {
            m_result.noList = true;
            m_log.push_back("Die Sicherung hat keine Prüfsummenliste (" +
                            std::string(kChecksumListName) +
                            "), es wurde nichts geprüft. Sie entsteht bei Läufen mit "
                            "„Kopien prüfen“.");
        } else if (error.failed()) {
            m_result.noList = true;
            m_log.push_back(errorLine(printable(m_result.folder + kChecksumListName), error) +
                            " Es wurde nichts geprüft.");
        } else {
            checkFiles();
        }
        // The summary is written after a stop and without a list as well, then with the counts
        // reached so far.
        appendCheckSummary();
        // Moves the lines out of m_log, which is the result's log; they come back from the report
        // once the host has had it.
        StatusLog report = statusLogFromRun(std::move(m_log), m_settings.CheckBox_StatusColored,
                                            m_start, m_services.clock.localNow());
        // The target is let go before the host hears of the end.
        m_root.reset();
        finish(&report);
        m_log = runLogOf(std::move(report));
    }

private:
    void enterPhase(RunPhase phase) {
        m_progress.phase = phase;
        report();
    }

    void report() {
        m_progress.pauseRequested = m_owner.m_pauseMark;
        m_host.progressChanged(m_progress);
    }

    void finish(StatusLog* report) {
        // Cleared before the host is told, so a new click made inside runEnded is not refused.
        m_owner.m_running = false;
        m_host.runEnded({m_result.end, report, {}});
    }

    // Opens the target folder and finds the backup in it; false, with a
    // message shown, when there is none to check.
    bool openBackup() {
        const fs::PathStyle style = m_services.fileSystem.pathStyle();
        if (m_settings.Panel_Path.empty()) {
            m_host.showMessage("Es ist kein Zielordner eingestellt.");
            return false;
        }
        // The separator at the end matters: m_base and the names of the list are appended to this
        // path directly.
        const std::string target = fs::withTrailingSeparator(
            m_services.fileSystem.absolutePath(m_settings.Panel_Path), style);
        if (const fs::Error error = m_services.fileSystem.openTargetRoot(target, m_root);
            error.failed()) {
            m_host.showMessage("Der Zielordner „" + printable(target) +
                               "“ kann nicht geöffnet werden: " + error.text() + ".");
            return false;
        }
        m_result.folder = target;
        // Without date folders the backup lies in the target itself, and m_base stays empty.
        if (!m_settings.CheckBox_TimeFolder) return true;
        // A backup made months ago lies in its own date folder: the newest with a list.
        std::vector<fs::DirEntry> entries;
        m_services.fileSystem.listDirectory(target, entries);
        std::string newest;
        for (const fs::DirEntry& entry : entries) {
            // The names have fixed width with leading zeros, so text order is date order:
            // 2024_03_09 comes before 2024_11_02. An older folder than the one found is skipped
            // without a look for its list.
            if (!entry.isDirectory || entry.isLink || !isDateFolderName(entry.name) ||
                entry.name <= newest) {
                continue;
            }
            if (m_root->entry(entry.name + fs::separator(style) + kChecksumListName).type ==
                fs::TargetEntry::Type::File) {
                newest = entry.name;
            }
        }
        // No date folder with a list: the target itself is checked, and run reports it if no list
        // is there either.
        if (newest.empty()) return true;
        m_base = newest + fs::separator(style);
        m_result.folder = target + m_base;
        return true;
    }

    void logLine(const std::string& text) {
        m_log.push_back(formatDateTime(kShortStamp, m_services.clock.localNow()) + text);
    }

    // Lets the user act at most once in kLookInterval (always with `now`),
    // waits out a pause; false once STOPP was clicked.
    bool letUserAct(bool now) {
        const std::int64_t count = m_services.clock.monotonicNanoseconds();
        // Between two looks only the stop mark is read, so calling this after each piece costs
        // little.
        if (!now && count < m_nextLook) return !m_owner.m_stopMark;
        m_nextLook = count + kLookInterval;
        m_progress.elapsed = zeitMessungOf(static_cast<double>(count - m_startCount) / 1e9);
        // Must follow the line above, as projected reads the elapsed time just set.
        m_progress.projected = projected();
        report();
        m_host.processEvents();
        // Events go on being processed during the pause, since the click that ends it arrives
        // through them; STOPP ends it too. The pause counts in the elapsed time, as m_startCount
        // stays the same.
        if (m_owner.m_pauseMark) {
            m_log.push_back(pauseStamp() + "Kaffepause eingelegt ..");
            report();
            while (m_owner.m_pauseMark && !m_owner.m_stopMark) m_host.processEvents();
            m_log.push_back(pauseStamp() + ".. Kaffepause beendet :-)");
            m_log.push_back("");
        }
        return !m_owner.m_stopMark;
    }

    std::string pauseStamp() { return formatDateTime(kPauseStamp, m_services.clock.localNow()); }

    // The whole time projected from the bytes read so far.
    TZeitMessung projected() const {
        const double elapsed = secondsOf(m_progress.elapsed);
        // Before the first byte there is no rate to project, and the division would be by zero.
        // Later, 10 s for 200 of 1000 MiB give 50 s.
        if (m_counters.BytesRead == 0 || m_progress.bytesTotal == 0) return m_progress.elapsed;
        return zeitMessungOf(elapsed / static_cast<double>(m_counters.BytesRead) *
                             static_cast<double>(m_progress.bytesTotal));
    }

    void checkFiles() {
        const auto& entries = m_list.entries();
        m_counters.ListedCount = static_cast<std::int32_t>(entries.size());
        m_progress.fileCount = m_counters.ListedCount;
        // The sizes first: the progress runs over the bytes of the whole backup.
        std::vector<fs::TargetEntry> there;
        there.reserve(entries.size());
        for (const auto& [name, hash] : entries) {
            // Missing files get their place as well, so that `there` and the list share one index.
            there.push_back(m_root->entry(m_base + name));
            if (there.back().type == fs::TargetEntry::Type::File) {
                m_progress.bytesTotal += there.back().size;
            }
        }
        enterPhase(RunPhase::Checking);
        std::deque<OpenedFile> ahead;  // the files from `index` on, opened
        auto toOpen = entries.begin();
        std::size_t nextToOpen = 0;    // the index of `toOpen`
        std::uint64_t bytesAhead = 0;  // of the files opened after `index`
        std::size_t index = 0;
        for (const auto& [name, hash] : entries) {
            m_progress.fileIndex = static_cast<int>(index);
            m_progress.position = static_cast<int>(index);
            m_progress.source = m_result.folder + name;
            m_progress.target = m_progress.source;
            // Asks before each file regardless of the interval, so that the host is shown the name
            // set above.
            if (!letUserAct(true)) return stopped(index);
            // The current file is opened whatever its size, which keeps `ahead` from being empty
            // below. With files of 10 MiB, file 0 is opened, then file 1 (10 MiB ahead) and file 2
            // (20 MiB), where the limit of 16 MiB stops the loop.
            for (; toOpen != entries.end() &&
                   (nextToOpen == index ||
                    (nextToOpen - index <= kFilesAhead && bytesAhead < kBytesAhead));
                 ++toOpen, ++nextToOpen) {
                ahead.push_back(openAhead(toOpen->first, there[nextToOpen]));
                if (nextToOpen != index) bytesAhead += there[nextToOpen].size;
            }
            OpenedFile current = std::move(ahead.front());
            ahead.pop_front();
            // The next file becomes the current one, which does not count as ahead. In the example
            // 20 MiB drop to 10, and the next turn opens file 3.
            if (index + 1 < nextToOpen) bytesAhead -= there[index + 1].size;
            if (!checkFile(name, hash, there[index], current)) return stopped(index);
            // Counts missing, unreadable and changed files too: it is the sum of the four outcome
            // counters. A file broken off by STOPP is in none of them.
            ++m_counters.CheckedCount;
            ++index;
        }
    }

    // Ends the check at file `index`, where STOPP was clicked.
    void stopped(std::size_t index) {
        // The log counts files from 1: index 41 is reported as Nr. 42.
        m_log.push_back(pauseStamp() + "Die Prüfung wurde bei Datei Nr. " +
                        std::to_string(index + 1) + " durch einen Benutzer abgebrochen!");
        m_log.push_back("");
        m_result.end = RunEnd::Stopped;
        m_owner.m_pauseMark = false;
        m_owner.m_stopMark = false;
    }

    // Opens file `name` of the list, found as `there`, to be read from the drive.
    OpenedFile openAhead(const std::string& name, const fs::TargetEntry& there) {
        OpenedFile opened;
        if (there.type == fs::TargetEntry::Type::File) {
            // A failure is only kept here; checkFile reports it when the file's turn comes, so the
            // log stays in list order.
            opened.error = m_root->openFile(m_base + name, true, opened.file, opened.pastCache);
        }
        return opened;
    }

    // Reads file `name` of the list, opened as `opened`, from the drive and
    // compares it with `expected`; false on STOPP.
    bool checkFile(const std::string& name, const fs::ContentHash& expected,
                   const fs::TargetEntry& there, OpenedFile& opened) {
        const std::string shown = printable(m_result.folder + name);
        fs::Error error = opened.error;
        // A file that vanished between the first look and the opening counts as missing, not as
        // unreadable.
        if (there.type != fs::TargetEntry::Type::File || error.is(fs::ErrorKind::NotFound)) {
            ++m_counters.MissingCount;
            logLine(std::string(kErrorMark) + shown + "] (fehlt in der Sicherung)");
            return true;
        }
        // Said once in a check, at the first file opened without getting past the cache; the file
        // is checked all the same.
        if (error.ok() && !opened.pastCache && !m_cacheHinted) {
            m_cacheHinted = true;
            logLine(
                "Hinweis: Das Ziellaufwerk lässt sich nicht am Zwischenspeicher des Systems "
                "vorbei lesen (FUSE-Laufwerk oder Arbeitsspeicher); geprüft wurde, was das "
                "System von den Dateien hält.");
        }
        // Held by a local pointer, so the file is closed on each way out of this method.
        const std::unique_ptr<fs::SourceFile> file = std::move(opened.file);
        fs::ContentHasher hasher;
        // Made for the first file that gets this far and used again for the rest; its bytes need
        // no initial value, as only the `got` bytes just read are hashed.
        if (!m_buffer) m_buffer = std::make_unique_for_overwrite<char[]>(kPiece);
        while (error.ok()) {
            std::size_t got = 0;
            error = file->read(m_buffer.get(), kPiece, got);
            // No error and no bytes is the end of the file. An empty file gets here at once and is
            // compared by the hash of no bytes.
            if (error.failed() || got == 0) break;
            hasher.add(m_buffer.get(), got);
            m_counters.BytesRead += got;
            // Both figures run over the whole check, not over this file, to match bytesTotal.
            m_progress.bytesDone = m_counters.BytesRead;
            m_progress.runBytes = m_counters.BytesRead;
            if (!letUserAct(false)) return false;
        }
        // Comes before the comparison: after a failed read the hash covers only part of the file
        // and says nothing about its content.
        if (error.failed()) {
            ++m_counters.FailedCount;
            logLine(errorLine(shown, error));
        } else if (hasher.result() != expected) {
            ++m_counters.ChangedCount;
            logLine(std::string(kErrorMark) + shown +
                    "] (verändert: der Inhalt weicht von seiner Prüfsumme ab)");
        } else {
            ++m_counters.FineCount;
            // Files in order are logged only on request; the other outcomes are logged in any
            // case.
            if (m_settings.CheckBox_Log_FileNames) {
                logLine(std::string(kVerifiedMark) + shown + "]");
            }
        }
        return true;
    }

    void appendCheckSummary() {
        const CheckCounters& c = m_counters;
        m_log.push_back("");
        m_log.push_back("Fertig: " + std::string(4, '\t') + " [ " + std::to_string(c.CheckedCount) +
                        " ] von [ " + std::to_string(c.ListedCount) + " ] Dateien geprüft.");
        m_log.push_back("Davon ..");
        m_log.push_back(counterLine(std::string(kVerifiedMark) + "in Ordnung]:", 3, c.FineCount));
        m_log.push_back(counterLine(std::string(kErrorMark) + "verändert]:", 3, c.ChangedCount));
        m_log.push_back(counterLine(std::string(kErrorMark) + "fehlt]:", 4, c.MissingCount));
        m_log.push_back(counterLine(std::string(kErrorMark) + "nicht lesbar]:", 3, c.FailedCount));
        m_log.push_back(" ");
        // The shift divides by 1048576 and rounds down: 1500000 bytes show as 1.
        m_log.push_back(
            counterLine("Gelesen [MiB]:", 4, static_cast<std::int64_t>(c.BytesRead >> 20)));
        m_log.push_back(" ");
        m_log.push_back(std::string(m_result.inOrder() ? "Die Sicherung ist in Ordnung."
                                                       : "Die Sicherung ist NICHT in Ordnung."));
        m_log.push_back(" ");
        m_log.push_back("Log End [" + formatDateTime(kLongStamp, m_services.clock.localNow()) +
                        "]");
    }

    BackupCheck& m_owner;
    RunServices& m_services;
    RunHost& m_host;
    const settings::TBackupSettings& m_settings;
    CheckResult& m_result;
    RunLog& m_log;
    CheckCounters& m_counters;
    RunProgress& m_progress;
    LocalDateTime m_start;
    std::int64_t m_startCount = 0;
    // The lowest value, so that the first look is due at once.
    std::int64_t m_nextLook = INT64_MIN;
    std::unique_ptr<fs::TargetRoot> m_root;
    // The backup's folder relative to the root: its date folder, or empty.
    std::string m_base;
    ChecksumList m_list;
    std::unique_ptr<char[]> m_buffer;
    bool m_cacheHinted = false;
};

BackupCheck::BackupCheck(RunServices services) : m_services(std::move(services)) {}

BackupCheck::~BackupCheck() = default;

CheckResult BackupCheck::Sicherung_PruefenClick(const settings::TBackupSettings& settings) {
    CheckResult result;
    // A click can arrive while a check processes events; it gets an empty result and leaves the
    // running check alone.
    if (m_running) return result;
    m_running = true;
    // Clicks on the pause panel flip its mark even while no check runs, so both marks start afresh
    // here.
    m_pauseMark = false;
    m_stopMark = false;
    try {
        Pass(*this, settings, result).run();
    } catch (const std::exception& error) {
        // An exception may skip finish, so the flag is cleared and the host told here; otherwise
        // later clicks would be refused. The lines logged so far stay in the result.
        m_running = false;
        result.end = RunEnd::Failed;
        m_services.host.runEnded(
            {RunEnd::Failed, nullptr,
             std::string("Unerwarteter Fehler bei der Prüfung: ") + error.what()});
    }
    return result;
}

void BackupCheck::Panel_PauseStoppBackupClick(PauseStopPanel panel) {
    // Only sets the mark: the running check ends at its next look, in the middle of a file if need
    // be.
    if (panel == PauseStopPanel::Stopp) {
        m_stopMark = true;
        return;
    }
    m_pauseMark = !m_pauseMark;
    if (!m_running) return;
    // Shown at once instead of at the check's next look.
    m_progress.pauseRequested = m_pauseMark;
    m_services.host.progressChanged(m_progress);
}

}  // namespace halvaro::run
