// The date-time number (days since 30 December 1899, the time of day as fraction) of a local time.
#include "platform/clock.h"

#include <cmath>

namespace platform {
namespace {

// Days from the civil date to 1970-01-01 (proleptic Gregorian).
long DaysFromCivil(int y, unsigned m, unsigned d) {
    // Years run from March, with January and February in the year before, so a leap day comes last
    // and shifts no later month.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is lowered first: -1 gives era -1 and yoe
    // 399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 30 December 1899 has era 4 and doe 109511, hence -25569, which kDelphiEpochOffset brings to
    // 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February (mp 10 and 11) lie in the calendar year after the March-based one.
    y = static_cast<int>(yoe) + static_cast<int>(era * 400) + (m <= 2);
}

constexpr long kDelphiEpochOffset = 25569;  // 1970-01-01 as a date-time number

}  // namespace

double ToDateTimeNumber(const LocalDateTime& t) {
    long days = DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) +
                kDelphiEpochOffset;
    double frac = (t.hour * 3600000.0 + t.minute * 60000.0 + t.second * 1000.0 + t.millisecond) / 86400000.0;
    return static_cast<double>(days) + frac;
}

LocalDateTime FromDateTimeNumber(double value) {
    LocalDateTime t;
    // Floor keeps the time of day positive before the epoch: -0.75 is day -1 plus 0.25, 06:00 on
    // 29 December 1899.
    double days = std::floor(value);
    long ms = std::lround((value - days) * 86400000.0);
    // Rounding can reach a full day: 0.999999999 gives 86400000 ms, which becomes midnight of day
    // 1 instead of hour 24.
    if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
    }
    CivilFromDays(static_cast<long>(days) - kDelphiEpochOffset, t.year, t.month, t.day);
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

double NowDateTimeNumber() { return ToDateTimeNumber(NowLocal()); }

}  // namespace platform
