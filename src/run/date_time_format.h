#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/clock.h"

namespace halvaro::run {

// Patterns of the run's time stamps and of the saved log.
inline constexpr std::string_view kLongStamp = "hh:mm:ss(zzz) \"Uhr\"";
inline constexpr std::string_view kShortStamp = "[hh:mm:ss(zzz)]";
inline constexpr std::string_view kPauseStamp = "hh:mm:ss(zzz) \"Uhr: \"";
inline constexpr std::string_view kDurationPattern =
    "hh \"Stunden\" : mm \"Minuten\" : ss \"Sekunden\"";
inline constexpr std::string_view kSaveTimePattern = "yyyy.mm.dd_hh:nn:ss(zzz) \"Uhr\"";
inline constexpr std::string_view kFileNamePattern = "yyyymmdd_hhnnss(zzz)";

// Formats `time` by `pattern`: yyyy year, mm month (minutes right after an
// hour field), dd day, hh hour, nn minutes, ss seconds, all two digits (year
// four), zzz milliseconds in three; ':' is the time separator; text between
// double quotes is copied without them; every other character is copied.
std::string formatDateTime(std::string_view pattern, const LocalDateTime& time);

// Milliseconds from 1899-12-30 00:00 to `time` (the calendar is proleptic
// Gregorian; no time zone).
std::int64_t millisecondsSinceEpoch(const LocalDateTime& time);

// The time-of-day part of the span from `start` to `end` (whole days dropped;
// a span that runs backwards counts by its length).
LocalDateTime timeOfDayOfSpan(const LocalDateTime& start, const LocalDateTime& end);

}  // namespace halvaro::run
