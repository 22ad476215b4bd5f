/*
 * Turns a run's log into the report the window shows, and back again. statusLogFromRun moves the
 * lines into a StatusLog, has colorStatusLog match them against the rule table and appends two
 * lines for the duration; runLogOf drops those two and clears the formats. Colour depends only on
 * the marks found in a line's text, so rewording a log line can change how it looks. The remaining
 * functions supply the text shown before the first run, and the heading and file name for saving.
 */
#include "run/status_log.h"

#include <array>
#include <string_view>

#include "run/date_time_format.h"
#include "run/log_marks.h"

namespace halvaro::run {
namespace {

// The key may stand anywhere in a line. It is only a view, so it must point to text that lasts as
// long as the program, as the mark constants do.
struct ColorRule {
    std::string_view key;
    Rgb color;
    FontStyles styles;
};

// The first rule whose key a line contains decides its format.
constexpr std::array<ColorRule, 8> kColorRules{{
    {kCopiedMark, {0, 128, 0}, kRegular},
    {kVerifiedMark, {0, 128, 0}, kRegular},
    {kSameDateMark, {128, 128, 0}, kRegular},
    {kErrorMark, {255, 0, 0}, kRegular},
    {kLockedMark, {0, 0, 255}, kRegular},
    {kNotCopiedMark, {0, 0, 255}, kRegular},
    {kSkippedMark, {0, 128, 128}, kRegular},
    {kWebSiteName, {255, 0, 0}, kBold},
}};

}  // namespace

StatusLog::StatusLog(std::initializer_list<StatusLine> shown) {
    for (const StatusLine& line : shown) lines.push_back(line.text, {line.color, line.styles});
}

// Copies the text out, so the result stays valid when the log changes later. The index is not
// checked here.
StatusLine StatusLog::line(std::size_t index) const {
    const LineFormat format = lines.format(index);
    return {std::string(lines[index]), format.color, format.styles};
}

// Positions matter to the callers: 0 to 2 are the sentences, 3 is the address line, which they set
// apart with an empty line.
const std::vector<std::string>& aboutLines() {
    static const std::vector<std::string> lines{
        "Halvaro - ein Sicherungsprogramm von QVS.",
        "Halvaro ist kostenlos und darf frei weitergegeben werden.",
        "Neuigkeiten und Hilfe finden Sie auf unserer Webseite:",
        std::string("\t\thttps://") + kWebSiteName,
    };
    return lines;
}

// Gives eleven lines: two empty ones, three sentences, then the six of the last loop.
StatusLog initialStatusLog() {
    const auto& about = aboutLines();
    StatusLog log;
    for (const char* text : {"", ""}) {
        log.lines.push_back(text);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        log.lines.push_back(about[i]);
    }
    for (const std::string_view text :
         {std::string_view(), std::string_view(about[3]), std::string_view(),
          std::string_view(kApplicationTitle), std::string_view(), std::string_view()}) {
        log.lines.push_back(text);
    }
    return log;
}

void RE_ColorLine(StatusLog& ARichEdit, int ARow, Rgb AColor, FontStyles AFontStyles) {
    // Row 0 needs the first test: it would pass the size test, and taking 1 off would then wrap
    // round to a huge index.
    if (ARow < 1 || static_cast<std::size_t>(ARow) > ARichEdit.lines.size()) {
        return;
    }
    ARichEdit.lines.setFormat(static_cast<std::size_t>(ARow) - 1, LineFormat{AColor, AFontStyles});
}

void colorStatusLog(StatusLog& log) {
    // The first line is always the run log's empty opening line.
    for (std::size_t i = 1; i < log.lines.size(); ++i) {
        for (const ColorRule& rule : kColorRules) {
            if (log.lines[i].find(rule.key) != std::string_view::npos) {
                // The loop counts from 0 and RE_ColorLine from 1, so index 4 is row 5.
                RE_ColorLine(log, static_cast<int>(i) + 1, rule.color, rule.styles);
                break;
            }
        }
    }
}

StatusLog statusLogFromRun(RunLog runLog, bool colored, const LocalDateTime& start,
                           const LocalDateTime& end) {
    // Colouring comes before the duration lines are appended, so those two are never matched
    // against the rules.
    StatusLog log{std::move(runLog)};
    if (colored) {
        colorStatusLog(log);
    }
    log.lines.push_back("");
    log.lines.push_back("Gesamtdauer [" +
                        formatDateTime(kDurationPattern, timeOfDayOfSpan(start, end)) + "]");
    return log;
}

RunLog runLogOf(StatusLog report) {
    RunLog log = std::move(report.lines);
    // A report that is not empty must still end with the two lines statusLogFromRun added, as they
    // are removed by position and not by their text.
    if (log.empty()) return log;
    log.pop_back();  // "Gesamtdauer [", and the empty line before it
    log.pop_back();
    for (std::size_t i = 0; i < log.size(); ++i) log.setFormat(i, {});
    return log;
}

void insertSaveTimeLines(StatusLog& log, const LocalDateTime& now) {
    // Pushed in reverse order: the empty line goes in first and ends up second, below the time.
    // Every earlier line moves down by two.
    log.lines.push_front("");
    log.lines.push_front("Speicherzeit: " + formatDateTime(kSaveTimePattern, now));
}

std::string logFileName(const LocalDateTime& now) {
    return formatDateTime(kFileNamePattern, now) + ".rtf";
}

}  // namespace halvaro::run
