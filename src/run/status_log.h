#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/clock.h"
#include "run/run_log.h"

namespace halvaro::run {

// A text colour.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Font styles of a line, combinable with |.
enum FontStyle : unsigned {
    kRegular = 0,
    kBold = 1,
    kItalic = 2,
    kUnderline = 4,
    kStrikeOut = 8,
};
using FontStyles = unsigned;

// One line of the status log with its format. A line without a colour shows
// in the window-text colour.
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
    std::vector<StatusLine> lines;

    // The texts alone, in order.
    std::vector<std::string> texts() const;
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

// The status log after a run: the run log's lines, coloured when `colored`,
// then an empty line and "Gesamtdauer [" with the time from `start` to `end`.
StatusLog statusLogFromRun(const RunLog& runLog, bool colored, const LocalDateTime& start,
                           const LocalDateTime& end);

// Puts "Speicherzeit: " with `now` and an empty line at the top of `log`.
void insertSaveTimeLines(StatusLog& log, const LocalDateTime& now);

// "yyyymmdd_hhnnss(zzz).rtf" of `now`.
std::string logFileName(const LocalDateTime& now);

}  // namespace halvaro::run
