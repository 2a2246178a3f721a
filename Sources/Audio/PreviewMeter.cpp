/*
 * Turns each tick's channel levels into one smoothed energy and keeps a fixed-length history of
 * it, newest last. Both ticks update m_energy and hand it to append, which drops the oldest entry.
 * Nothing here locks, so ticking and reading belong on one thread.
 */
#include "Audio/PreviewMeter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kExponent = 0.34;
constexpr double kGain = 1.18;
constexpr double kSmoothing = 0.38;
constexpr double kDecay = 0.82;

} // namespace

PreviewMeter::PreviewMeter()
    : m_levels(kHistoryLength, 0.0)
{}

double PreviewMeter::level(const QList<double> &channelDecibels)
{
    // Starting at the floor means an empty or all-NaN list gives 0.0001^0.34 × 1.18, about 0.05,
    // rather than 0.
    double peak = kFloorDecibels;
    for (const double decibels : channelDecibels) {
        if (!std::isnan(decibels))
            peak = std::max(peak, decibels);
    }
    const double value = std::pow(std::pow(10.0, peak / 20.0), kExponent) * kGain;
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

double PreviewMeter::decibels(double meanSquare)
{
    // Negated so that NaN also counts as silence.
    if (!(meanSquare > 0))
        return kSilenceDecibels;
    return std::max(kSilenceDecibels, 10.0 * std::log10(meanSquare));
}

void PreviewMeter::tickPlaying(const QList<double> &channelDecibels)
{
    m_energy = kSmoothing * level(channelDecibels) + (1 - kSmoothing) * m_energy;
    append(m_energy);
}

void PreviewMeter::tickStopped()
{
    m_energy *= kDecay;
    append(m_energy);
}

void PreviewMeter::reset()
{
    m_energy = 0;
    m_levels = QList<double>(kHistoryLength, 0.0);
}

void PreviewMeter::append(double value)
{
    m_levels.append(value);
    if (m_levels.size() > kHistoryLength)
        m_levels.remove(0, m_levels.size() - kHistoryLength);
}
