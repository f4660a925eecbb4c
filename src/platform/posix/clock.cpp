// Local time from the system clock.
#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

namespace platform {

LocalDateTime NowLocal() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tmv {};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tmv);
    LocalDateTime t;
    t.year = tmv.tm_year + 1900;
    t.month = tmv.tm_mon + 1;
    t.day = tmv.tm_mday;
    t.hour = tmv.tm_hour;
    t.minute = tmv.tm_min;
    t.second = tmv.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

}  // namespace platform
