// Local time from the system clock.
#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

#include <mutex>

namespace platform {
namespace {

// The local date and time of the last whole second asked for. Log lines come many a second, and
// localtime_r (under the C library's time-zone lock) is the dearest part of a stamp; the offset
// from UTC only ever changes at a whole second, so one breakdown serves the whole second.
struct SecondCache {
    std::mutex lock;
    bool known = false;
    time_t second = 0;
    LocalDateTime local;
};

}  // namespace

LocalDateTime NowLocal() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    const int millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    static SecondCache* cache = new SecondCache;  // never destroyed: threads may stamp at exit
    {
        std::lock_guard<std::mutex> lock(cache->lock);
        if (cache->known && cache->second == ts.tv_sec) {
            LocalDateTime t = cache->local;
            t.millisecond = millisecond;
            return t;
        }
    }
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
    t.millisecond = millisecond;
    std::lock_guard<std::mutex> lock(cache->lock);
    cache->known = true;
    cache->second = secs;
    cache->local = t;
    return t;
}

}  // namespace platform
