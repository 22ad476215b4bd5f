/*
 * Gathers the files a run is to copy and writes the search's part of the log. The run method hands
 * an observer to collectFiles, which fills the list, lets applyExclusionFilter take entries out of
 * it, and then counts what is too large for the target. The observer's callbacks work on the
 * references given to the constructor: they move the progress display, log and count folders left
 * out, and carry the user's stop back to the walk through a return value.
 */
#include "run/search_phase.h"

#include <utility>

#include "fs/file_search.h"
#include "run/date_time_format.h"
#include "run/error_messages.h"
#include "run/exclusion_filter.h"
#include "run/printable.h"
#include "run/progress_display.h"

namespace halvaro::run {

namespace {

// Packs the four check boxes into one bit mask for collectFiles; with none ticked it is 0.
int attributeWord(const settings::TBackupSettings& settings) {
    int word = 0;
    if (settings.CheckBox_File_Archiv) word |= fs::kAttrArchive;
    if (settings.CheckBox_File_ReadOnly) word |= fs::kAttrReadOnly;
    if (settings.CheckBox_File_System) word |= fs::kAttrSystem;
    if (settings.CheckBox_File_Hidden) word |= fs::kAttrHidden;
    return word;
}

}  // namespace

// Keeps references only, so the settings, progress, control, log and counter must outlive this
// object.
SearchPhase::SearchPhase(RunServices& services, settings::TBackupSettings& settings,
                         RunProgress& progress, RunControl& control, RunLog& log,
                         std::int32_t& leftOutCount)
    : m_services(services),
      m_settings(settings),
      m_progress(progress),
      m_control(control),
      m_log(log),
      m_leftOutCount(leftOutCount) {}

std::string SearchPhase::now() { return formatDateTime(kLongStamp, m_services.clock.localNow()); }

void SearchPhase::debug(const std::vector<std::string>& lines) {
    if (m_settings.CheckBox_Debug) m_services.host.debugTrace(lines, false);
}

// Raises the caller's own counter by one for each call, together with the one log line, so the two
// stay in step.
void SearchPhase::leftOut(const std::string& folder, int code, const std::string& why) {
    m_log.push_back(errorLine(printable(folder), code, why));
    ++m_leftOutCount;
}

// The callbacks capture this object, so the observer must not be used after the SearchPhase is
// gone.
CollectionObserver SearchPhase::searchObserver() {
    CollectionObserver observer;
    observer.folderBegins = [this](const std::string& folder) {
        m_progress.place = folder;
        m_control.report();
    };
    observer.folderMissing = [this](const std::string& folder) {
        leftOut(folder, kSourceFolderMissing.code(), kSourceFolderMissing.text());
    };
    // A path that is too long gets a fixed sentence; other errors have the system's own text
    // appended.
    observer.search.unreadable = [this](const std::string& folder, const fs::Error& error) {
        leftOut(
            folder, error.code(),
            error.is(fs::ErrorKind::NameTooLong)
                ? "Der Pfad ist länger, als das System erlaubt, nichts daraus gesichert"
                : "Der Ordner kann nicht gelesen werden, nichts daraus gesichert: " + error.text());
    };
    // Returning true lets the walk go on. Between two due displays nothing is drawn and letUserAct
    // is not called, so a stop takes effect at the next entry for which the display is due.
    observer.search.entryReached = [this](const std::string& place) {
        if (!searchDisplayDue(m_services.random)) return true;
        m_progress.place = place;
        m_control.report();
        return m_control.letUserAct();
    };
    // The target is barred by its file id and not by its path text, and this has to be in place
    // before the walk begins. When folderId yields no id, nothing is barred.
    if (fs::FileId target; m_services.fileSystem.folderId(m_settings.Panel_Path, target)) {
        observer.search.excluded.push_back(target);
    }
    // The flag lives inside the callback, hence mutable: the first call finds it false, sets it
    // and writes the hint; later calls find it true and return.
    observer.search.excludedMet = [this, told = false](const std::string& folder) mutable {
        if (std::exchange(told, true)) return;
        m_log.push_back("Hinweis: Der Zielordner " + printable(folder) +
                        " liegt in einem Quellordner und wird nicht mitgesichert.");
    };
    return observer;
}

fs::FileList SearchPhase::run(const fs::TargetTraits& target) {
    fs::FileList FileList(m_services.collator);
    m_log.push_back("");
    m_log.push_back("Starte: Dateisuche [" + now() + "]");
    CollectionObserver observer = searchObserver();
    collectFiles(m_services.fileSystem, m_settings, attributeWord(m_settings), FileList, observer);
    m_control.enterPhase(RunPhase::Filtering);
    // The trace is built before the filter runs, while the list still holds every file found.
    // Testing the check box here as well as in debug() spares copying all the paths when nobody
    // wants them.
    if (m_settings.CheckBox_Debug) {
        std::vector<std::string> lines = {"Fertig: Dateisuche [" + now() + "]", ""};
        for (const auto& [path, identity] : FileList) lines.push_back(printable(path));
        debug(lines);
    }
    m_log.push_back("Fertig: Dateisuche [" + now() + "]");
    m_log.push_back("Anzahl gefundener Dateien: " + std::to_string(FileList.size()));
    m_log.push_back("");
    m_log.push_back("Starte Ausschlussliste [" + now() + "]");

    // The filter changes the list in place and returns what it took out, so the number found had
    // to be logged before. With 100 files found and 3 excluded, the log says 100 and 3, and 97 are
    // returned.
    std::vector<std::string> removed =
        applyExclusionFilter(m_services.fileSystem, m_services.collator, m_settings, FileList);
    const std::string removedCount =
        "Anzahl ausgeschlossener Dateien: " + std::to_string(removed.size());
    if (m_settings.CheckBox_Debug) {
        std::vector<std::string> lines = {"Fertig: Ausschlussliste [" + now() + "]", removedCount,
                                          ""};
        for (const std::string& path : removed) lines.push_back(printable(path));
        debug(lines);
    }
    m_log.push_back("Fertig: Ausschlussliste [" + now() + "]");
    m_log.push_back(removedCount);
    m_log.push_back("");
    // Comes after the filter so that excluded files are not counted as too large.
    noteFilesTooLarge(FileList, target);
    return FileList;
}

void SearchPhase::noteFilesTooLarge(const fs::FileList& files, const fs::TargetTraits& target) {
    // The largest 64-bit value stands for no limit; returning here avoids asking for the size of
    // every file.
    if (target.maxFileSize == UINT64_MAX) return;
    std::size_t tooLarge = 0;
    for (const auto& [path, identity] : files) {
        const std::optional<std::uint64_t> size = m_services.fileSystem.fileSize(std::string(path));
        // A file whose size cannot be learned is not counted, and one exactly at the limit still
        // fits: with a limit of 4294967295 bytes, a file of 4294967296 is the first to count. The
        // list itself is left as it is.
        if (size && *size > target.maxFileSize) ++tooLarge;
    }
    if (tooLarge == 0) return;
    m_log.push_back("Hinweis: Das Ziellaufwerk (" + target.name +
                    ") nimmt keine Dateien ab 4 GiB auf; " + std::to_string(tooLarge) +
                    (tooLarge == 1 ? " Datei wird" : " Dateien werden") + " nicht kopiert.");
    m_log.push_back("");
}

}  // namespace halvaro::run
