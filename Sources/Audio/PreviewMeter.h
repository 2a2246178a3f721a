#pragma once

#include <QList>

// The preview's loudness as the backdrop draws it: per tick, the loudest
// channel's RMS level becomes a level 0…1, smoothed into an energy, and the
// energies of the last 56 ticks form the history.
// A plain value; the engine keeps one and ticks it 30 times a second.
class PreviewMeter {
public:
    static constexpr int kHistoryLength = 56;
    static constexpr double kFloorDecibels = -80;
    static constexpr double kSilenceDecibels = -160; // RMS of digital silence

    PreviewMeter();

    // (10^(dB/20))^0.34 × 1.18 of the loudest channel, floored at −80 dB,
    // clamped to 0…1 (not-a-number counts as 0).
    static double level(const QList<double> &channelDecibels);
    // The RMS level in dBFS of a mean square, −160 for silence.
    static double decibels(double meanSquare);

    // A tick while playing, with each channel's RMS level in dBFS (an empty
    // list is metered as channel 0 at the floor).
    void tickPlaying(const QList<double> &channelDecibels);
    // A tick while not playing: the energy decays.
    void tickStopped();
    // Energy 0 and a history of zeros.
    void reset();

    double energy() const { return m_energy; }
    const QList<double> &levels() const { return m_levels; }

private:
    void append(double value);

    double m_energy = 0;
    QList<double> m_levels;
};
