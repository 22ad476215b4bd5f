#include "fs/posix_dos_date.h"

namespace halvaro::fs {

namespace {

// Days from 30 December 1899 (TDateTime's zero) to 1 January 1970.
constexpr double kUnixEpochAsDateTime = 25569.0;
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2107;

// Days since 30 December 1899 of a calendar date (proleptic Gregorian).
double daysSinceDateTimeZero(int year, int month, int day) {
    // Days from civil, counted from 1 March of year 0.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long daysSince1970 = static_cast<long>(era) * 146097 + doe - 719468;
    return static_cast<double>(daysSince1970) + kUnixEpochAsDateTime;
}

}  // namespace

TDateTime dosDateOf(time_t seconds) {
    struct tm local {};
    if (::localtime_r(&seconds, &local) == nullptr) return 0;
    const int year = local.tm_year + 1900;
    if (year < kFirstDosYear || year > kLastDosYear) return 0;
    const int evenSecond = local.tm_sec / 2 * 2;
    const double timeOfDay = (local.tm_hour * 3600.0 + local.tm_min * 60.0 + evenSecond) / 86400.0;
    return daysSinceDateTimeZero(year, local.tm_mon + 1, local.tm_mday) + timeOfDay;
}

}  // namespace halvaro::fs
