#pragma once

#include <optional>

#include <QImage>
#include <QSize>
#include <QString>

#include <QCoroTask>

class TableCardView;

// One card as a JPEG file to hand to the share menu: drawn at three pixels per
// point onto white (JPEG has no alpha) and written as "Cratewise QR - <label>.jpg"
// into a private folder (0700, under $XDG_RUNTIME_DIR or the temporary folder),
// replacing an earlier export of the same label.
//
// The card is drawn on the GUI thread; encoding and writing run on the thread
// pool. A task finished after its caller is gone only leaves the file behind.
class TableCardSharing {
public:
    TableCardSharing() = delete;

    static constexpr int kScale = 3;
    static constexpr int kQuality = 92;
    static constexpr QSize kImageSize{660, 834};

    // The card drawn on white at kScale.
    static QImage render(const TableCardView &card);

    static QString fileName(const QString &cardLabel);

    // The folder exports go into, created when missing; empty when no private
    // folder can be had.
    static QString folder();

    // Writes the card's JPEG; its path, or none when anything failed (nothing is
    // offered then).
    static QCoro::Task<std::optional<QString>> exportJPEG(const TableCardView &card);

    // Encodes `image` and replaces `path` with it atomically. Any thread.
    static bool writeJPEG(const QImage &image, const QString &path);

private:
    static QCoro::Task<std::optional<QString>> write(QImage image, QString label);
};
