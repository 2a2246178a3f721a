#pragma once

#include <QString>

// What the DJ reads for a preparation's progress fraction: the download fills
// 0 to 0.92 (shown as 0 to 100 %), 0.96 means converted, 1 means ready.
struct AudioDownloadProgress {
    double fraction = 0;  // as reported, not clamped

    int percent() const;  // 0...100
    QString stage() const;

    bool operator==(const AudioDownloadProgress &) const = default;
};
