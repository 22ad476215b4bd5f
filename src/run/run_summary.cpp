/*
 * Writes the closing block of a run into its log as plain text lines. The wording matters beyond
 * display: colorStatusLog later finds the counter lines by pieces of their text, such as "Kopiert
 * [" or "Error [", so a heading changed here can lose its colour there.
 */
#include "run/run_summary.h"

#include <string>

#include "run/date_time_format.h"
#include "run/status_log.h"

namespace halvaro::run {
namespace {

// "<head> <tabs> [ <count> ]" as the summary's counter lines read.
std::string counterLine(const char* head, int tabs, std::int32_t count) {
    // The head "Error [nicht kopierte Dateien]:" with 2 tabs and count 3 ends in a space, two tabs
    // and " [ 3 ]". Longer heads are given fewer tabs, which brings the counts towards a common
    // column.
    return std::string(head) + ' ' + std::string(static_cast<std::size_t>(tabs), '\t') + " [ " +
           std::to_string(count) + " ]";
}

}  // namespace

void appendSummary(RunLog& log, const RunCounters& counters, const LocalDateTime& now) {
    log.push_back("");
    log.push_back("Fertig: " + std::string(4, '\t') + " [ " +
                  std::to_string(counters.ProcessedCount) + " ] Dateien verarbeitet.");
    log.push_back("Davon ..");
    log.push_back(counterLine("Kopiert [erfolgreich]", 3, counters.CopiedCount));
    log.push_back(counterLine("Übersprungen [erfolgreich]", 2, counters.SkippedCount));
    log.push_back(counterLine("[DateiDatum] (nicht kopierte Dateien):", 1, counters.SameDateCount));
    log.push_back(
        counterLine("[Datei gesperrt] (nicht kopierte Dateien):", 1, counters.LockedCount));
    log.push_back(counterLine("Error [nicht kopierte Dateien]:", 2, counters.ErrorCount));
    log.push_back(" ");
    // The sum of the skipped, same-date, locked and error counts: 2, 3, 1 and 4 give 10.
    log.push_back(counterLine("Gesamt [nicht kopierte Dateien]:", 1, counters.notCopied()));
    log.push_back(" ");
    log.push_back(" ");
    log.push_back("Log End [" + formatDateTime(kLongStamp, now) + "]");
    log.push_back(" ");
    log.push_back(" ");
    const auto& about = aboutLines();
    for (std::size_t i = 0; i < 3; ++i) log.push_back(about[i]);
    log.push_back("");
    log.push_back(about[3]);
}

}  // namespace halvaro::run
