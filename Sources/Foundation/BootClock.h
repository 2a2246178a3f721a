#pragma once

#include <QtGlobal>

// Milliseconds on the kernel's boot clock: it keeps counting while the machine
// is suspended and never jumps with the wall clock, so "how long since" stays
// true across a night in a laptop bag and a time-zone or NTP change.
class BootClock {
public:
    static qint64 elapsedMs();
};
