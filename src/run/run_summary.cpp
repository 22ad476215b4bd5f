/*
 * Builds the closing block of a run's log from the run's counters. appendSummary picks each count
 * line's head from summaryCountHeads by position, and counterLine adds the tabs and the bracketed
 * number. Most heads are put together from the marks that colorStatusLog searches for, so a
 * changed mark changes a line's text and its colour rule together.
 */
#include "run/run_summary.h"

#include <string>
#include <string_view>

#include "run/date_time_format.h"
#include "run/log_marks.h"
#include "run/status_log.h"

namespace halvaro::run {
namespace {

// The summary's line of skipped files; the status log knows it by kSkippedMark.
constexpr const char* kSkippedHead = "Übersprungen [erfolgreich]";
// This head is spelled out in full instead of being built from its mark; the check stops the build
// when the two drift apart, which would cost the line its colour.
static_assert(std::string_view(kSkippedHead).starts_with(kSkippedMark));

// "<head> <tabs> [ <count> ]" as the summary's counter lines read.
std::string counterLine(std::string_view head, int tabs, std::int32_t count) {
    // For example, "Fertig:" with 4 tabs and a count of 12 gives "Fertig:", a space, four tabs and
    // " [ 12 ]".
    return std::string(head) + ' ' + std::string(static_cast<std::size_t>(tabs), '\t') + " [ " +
           std::to_string(count) + " ]";
}

}  // namespace

const std::vector<std::string>& summaryCountHeads() {
    // The order is fixed: appendSummary reads these by index, so a head added in the middle shifts
    // the counts behind it.
    static const std::vector<std::string> heads{
        "Fertig:",
        std::string(kCopiedMark) + "erfolgreich]",
        kSkippedHead,
        std::string(kSameDateMark) + " (nicht kopierte Dateien):",
        std::string(kLockedMark) + " (nicht kopierte Dateien):",
        std::string(kErrorMark) + "nicht kopierte Dateien]:",
        std::string(kNotCopiedMark) + " kopierte Dateien]:",
        std::string(kVerifiedMark) + "vom Ziel zurückgelesen]:",
        std::string(kErrorMark) + "Kopie weicht ab]:"};
    return heads;
}

void appendSummary(RunLog& log, const RunCounters& counters, const LocalDateTime& now,
                   bool verified) {
    const auto& heads = summaryCountHeads();
    log.push_back("");
    log.push_back(counterLine(heads[0], 4, counters.ProcessedCount) + " Dateien verarbeitet.");
    log.push_back("Davon ..");
    log.push_back(counterLine(heads[1], 3, counters.CopiedCount));
    log.push_back(counterLine(heads[2], 2, counters.SkippedCount));
    log.push_back(counterLine(heads[3], 1, counters.SameDateCount));
    log.push_back(counterLine(heads[4], 1, counters.LockedCount));
    log.push_back(counterLine(heads[5], 2, counters.ErrorCount));
    log.push_back(" ");
    log.push_back(counterLine(heads[6], 1, counters.notCopied()));
    log.push_back(" ");
    // The read-back block adds three lines, its blank one included: 23 in all instead of 20.
    if (verified) {
        log.push_back(counterLine(heads[7], 1, counters.VerifiedCount));
        log.push_back(counterLine(heads[8], 3, counters.VerifyFailedCount));
        log.push_back(" ");
    }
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
