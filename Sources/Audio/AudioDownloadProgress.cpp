#include "Audio/AudioDownloadProgress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDownloadedFraction = 0.92;
constexpr double kConvertedFraction = 0.96;

bool usable(double fraction)
{
    return std::isfinite(fraction) && fraction > 0;
}

} // namespace

int AudioDownloadProgress::percent() const
{
    if (!usable(fraction))
        return 0;
    if (fraction > 1)
        return 100;
    return static_cast<int>(std::floor(std::min(1.0, fraction / kDownloadedFraction) * 100));
}

QString AudioDownloadProgress::stage() const
{
    if (!usable(fraction))
        return QStringLiteral("Starting download");
    if (fraction > 1 || fraction >= kConvertedFraction)
        return QStringLiteral("Checking audio");
    if (fraction >= kDownloadedFraction)
        return QStringLiteral("Converting to MP3");
    return QStringLiteral("Downloading");
}

QString AudioDownloadProgress::percentText(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}
