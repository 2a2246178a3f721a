#include "Foundation/BootClock.h"

#include <time.h>

qint64 BootClock::elapsedMs()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}
