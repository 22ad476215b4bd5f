#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/clock.h"
#include "run/log_lines.h"
#include "run/run_log.h"

namespace halvaro::run {

// One line of the status log with its format, as a value. A line without a
// colour shows in the window-text colour.
struct StatusLine {
    std::string text;
    std::optional<Rgb> color;
    FontStyles styles = kRegular;
    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// The content of the status log: the report of the last run, or the about
// text before the first run. The window renders it; its base font is
// kStatusFontName at kStatusFontPoints.
struct StatusLog {
    StatusLog() = default;
    explicit StatusLog(LogLines taken) : lines(std::move(taken)) {}
    StatusLog(std::initializer_list<StatusLine> shown);

    // Line `index` with its format.
    StatusLine line(std::size_t index) const;

    LogLines lines;
};

inline constexpr const char* kStatusFontName = "MS Sans Serif";
inline constexpr int kStatusFontPoints = 8;
// The distance of the tab stops, in twips (1/1440 inch): half an inch, the
// summary's columns. The window and the saved RTF use the same.
inline constexpr int kStatusTabStopTwips = 720;

// The program's title as the window and the status log show it.
inline constexpr const char* kApplicationTitle = "Halvaro by QVS (2017_07_20)[1.0.7.2]";

// The site name of the maker's web address; the about line that holds it is
// shown red and bold.
inline constexpr const char* kWebSiteName = "halvaro.example";

// The four about lines: author, free of charge, pointer to the web site, and
// two tabs followed by the web address.
const std::vector<std::string>& aboutLines();

// The content at program start: two empty lines, the three about sentences,
// an empty line, the web address line, an empty line, then the title and two
// empty lines. Not coloured.
StatusLog initialStatusLog();

// Colours line `ARow` (1-based; row 1 is the first line) with `AColor` and
// exactly `AFontStyles`. A row outside the log changes nothing.
void RE_ColorLine(StatusLog& ARichEdit, int ARow, Rgb AColor, FontStyles AFontStyles);

// Colours every line but the first by the first colour rule whose key it
// contains; lines without a key keep their format.
void colorStatusLog(StatusLog& log);

// The status log after a run, in the run log's own store: its lines,
// coloured when `colored`, then an empty line and "Gesamtdauer [" with the
// time from `start` to `end`.
StatusLog statusLogFromRun(RunLog runLog, bool colored, const LocalDateTime& start,
                           const LocalDateTime& end);

// The run log that `report` was made from by statusLogFromRun, as it was
// written: without the duration and without colours. Empty when a host took
// the report's lines away.
RunLog runLogOf(StatusLog report);

// Puts "Speicherzeit: " with `now` and an empty line at the top of `log`.
void insertSaveTimeLines(StatusLog& log, const LocalDateTime& now);

// "yyyymmdd_hhnnss(zzz).rtf" of `now`.
std::string logFileName(const LocalDateTime& now);

}  // namespace halvaro::run
