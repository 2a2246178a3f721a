#pragma once

#include <QString>

// How far one engine has come with one video's MP3.
struct AudioPreparationStatus {
    enum class Kind { Idle, Preparing, Ready, Failed };

    Kind kind = Kind::Idle;
    double progress = 0; // Preparing: the fraction 0...1 (0.92 downloaded, 0.96 converted, 1 ready)
    QString path;        // Ready: the playable MP3 in the audio cache
    QString message;     // Failed: the text to show

    static AudioPreparationStatus idle() { return {}; }
    static AudioPreparationStatus preparing(double progress) { return {Kind::Preparing, progress, {}, {}}; }
    static AudioPreparationStatus ready(QString path) { return {Kind::Ready, 0, std::move(path), {}}; }
    static AudioPreparationStatus failed(QString message) { return {Kind::Failed, 0, {}, std::move(message)}; }

    bool operator==(const AudioPreparationStatus &) const = default;
};

// Whom a download is for: the signed-in account (its events' requests, which
// a sign-out stops), or the DJ alone (downloads started by hand, which go on).
enum class DownloadOwner { account, dj };

// The copy of one video's MP3 in the Downloads folder.
struct DownloadsCopyStatus {
    enum class Kind { Saving, Saved, Failed };

    Kind kind = Kind::Saving;
    QString path;    // Saved: the copy in Downloads
    QString message; // Failed: the text to show

    static DownloadsCopyStatus saving() { return {}; }
    static DownloadsCopyStatus saved(QString path) { return {Kind::Saved, std::move(path), {}}; }
    static DownloadsCopyStatus failed(QString message) { return {Kind::Failed, {}, std::move(message)}; }

    bool operator==(const DownloadsCopyStatus &) const = default;
};

// The preview player's phase.
struct AudioEnginePhase {
    enum class Kind { Idle, Preparing, Ready, Failed };

    Kind kind = Kind::Idle;
    QString message; // Failed: the text to show

    bool operator==(const AudioEnginePhase &) const = default;
};
