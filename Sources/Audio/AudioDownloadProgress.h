#pragma once

#include <QString>

// What the DJ reads for a preparation's progress fraction: the download fills
// 0 to 0.92 (shown as 0 to 100 %), 0.96 means converted, 1 means ready.
struct AudioDownloadProgress {
    double fraction = 0; // as reported, not clamped

    int percent() const; // 0...100
    QString stage() const;
    // A percent as the DJ reads it, e.g. "54%".
    static QString percentText(int percent);

    bool operator==(const AudioDownloadProgress &) const = default;
};
