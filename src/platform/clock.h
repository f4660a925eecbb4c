// The local date and time, with milliseconds, and its date-time number.
#pragma once

namespace platform {

struct LocalDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

LocalDateTime NowLocal();
// Days since 30 December 1899, the time of day as fraction.
double ToDateTimeNumber(const LocalDateTime& t);
LocalDateTime FromDateTimeNumber(double value);
double NowDateTimeNumber();

}  // namespace platform
