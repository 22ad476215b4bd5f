/*
 * Turns local times into text by a pattern and reckons with them in milliseconds. formatDateTime
 * reads the pattern from left to right and carries a single piece of state, whether an hour came
 * last. timeOfDayOfSpan subtracts two results of millisecondsSinceEpoch, which rests on the day
 * count of daysFromCivil.
 */
#include "run/date_time_format.h"

#include <cstdio>

namespace halvaro::run {
namespace {

constexpr char kTimeSeparator = ':';
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

void appendNumber(std::string& out, int value, int digits) {
    // The width is a minimum: the year 12345 keeps its five digits.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
    out += buffer;
}

// Length of the run of `c` (either case) starting at `pos`.
std::size_t runLength(std::string_view text, std::size_t pos, char c) {
    std::size_t n = 0;
    // Setting bit 0x20 lowers an ASCII letter, so `c` must be given in lower case.
    while (pos + n < text.size() && (text[pos + n] | 0x20) == c) {
        ++n;
    }
    return n;
}

// Days from 1970-01-01 to the given civil date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years start in March here, which puts the leap day at the end; January and February belong
    // to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::string formatDateTime(std::string_view pattern, const LocalDateTime& time) {
    std::string out;
    bool afterHour = false;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const char c = pattern[pos];
        if (c == '"') {
            const std::size_t close = pattern.find('"', pos + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            out += pattern.substr(pos + 1, end - pos - 1);
            pos = end + 1;
            continue;
        }
        const char lower = static_cast<char>(c | 0x20);
        if (lower == 'y' && runLength(pattern, pos, 'y') >= 4) {
            appendNumber(out, time.year, 4);
            pos += 4;
        } else if (lower == 'm' && runLength(pattern, pos, 'm') >= 2) {
            // In "dd.mm hh:mm" the first mm is the month, the second the minute. The flag is then
            // cleared, so a later mm is a month again.
            appendNumber(out, afterHour ? time.minute : time.month, 2);
            afterHour = false;
            pos += 2;
        } else if (lower == 'd' && runLength(pattern, pos, 'd') >= 2) {
            appendNumber(out, time.day, 2);
            pos += 2;
        } else if (lower == 'h' && runLength(pattern, pos, 'h') >= 2) {
            appendNumber(out, time.hour, 2);
            afterHour = true;
            pos += 2;
        } else if (lower == 'n' && runLength(pattern, pos, 'n') >= 2) {
            appendNumber(out, time.minute, 2);
            afterHour = false;
            pos += 2;
        } else if (lower == 's' && runLength(pattern, pos, 's') >= 2) {
            appendNumber(out, time.second, 2);
            pos += 2;
        } else if (lower == 'z' && runLength(pattern, pos, 'z') >= 3) {
            appendNumber(out, time.millisecond, 3);
            pos += 3;
        } else {
            // Letter runs too short for a field, such as a single d, are copied as they stand.
            out += c == ':' ? kTimeSeparator : c;
            ++pos;
        }
    }
    return out;
}

// Counts from 1899-12-30, the default LocalDateTime, which gives 0; 1899-12-31 01:00 gives
// 90,000,000.
std::int64_t millisecondsSinceEpoch(const LocalDateTime& time) {
    const std::int64_t days = daysFromCivil(time.year, static_cast<unsigned>(time.month),
                                            static_cast<unsigned>(time.day)) -
                              daysFromCivil(1899, 12, 30);
    return days * kMillisecondsPerDay +
           ((time.hour * 60LL + time.minute) * 60 + time.second) * 1000 + time.millisecond;
}

LocalDateTime timeOfDayOfSpan(const LocalDateTime& start, const LocalDateTime& end) {
    std::int64_t span = millisecondsSinceEpoch(end) - millisecondsSinceEpoch(start);
    if (span < 0) {
        // The order of the two times does not matter.
        span = -span;
    }
    // Whole days drop out: a span of 25 hours 10 minutes reads 01:10. The date fields keep their
    // defaults.
    span %= kMillisecondsPerDay;
    LocalDateTime out;
    out.millisecond = static_cast<int>(span % 1000);
    span /= 1000;
    out.second = static_cast<int>(span % 60);
    span /= 60;
    out.minute = static_cast<int>(span % 60);
    out.hour = static_cast<int>(span / 60);
    return out;
}

}  // namespace halvaro::run
