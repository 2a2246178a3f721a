#pragma once

#include <optional>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "Artwork/ArtworkLoader.h"

// Remote artwork in a rounded square, with a note placeholder while there is
// no image (no URL, loading, or a failed load).
// Owner: its parent widget. Thread: GUI only. Cancellation: a new URL, or
// destroying the widget, stops waiting for the load; its result is dropped.
// Nothing is fetched before the widget is first shown.
// Loads only http and https URLs through the shared ArtworkLoader, which
// fetches each URL once for every widget showing it and bounds what it costs.
class CWArtwork final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWArtwork)

public:
    CWArtwork(std::optional<QString> urlString, int size, qreal cornerRadius, QWidget *parent = nullptr);
    ~CWArtwork() override;

    std::optional<QString> urlString() const { return m_urlString; }
    void setUrlString(std::optional<QString> urlString);

    int artworkSize() const { return m_size; }
    qreal cornerRadius() const { return m_cornerRadius; }
    bool hasImage() const { return !m_image.isNull(); }
    bool isLoading() const { return m_loading; }
    // A load waits for the widget to be shown.
    bool isWaitingToLoad() const { return m_waiting; }

    // The URL that would be loaded for `urlString`: absent unless it parses as
    // an http or https URL with a host.
    static std::optional<QUrl> loadableUrl(const std::optional<QString> &urlString);
    // Side of the placeholder's note symbol in a square of `size`.
    static qreal placeholderSymbolSide(qreal size);

    // Largest body accepted, and largest decoded image (in pixels) accepted.
    static constexpr qint64 kMaxBodyBytes = ArtworkLoader::kMaxBodyBytes;
    static constexpr qint64 kMaxImagePixels = ArtworkLoader::kMaxImagePixels;

Q_SIGNALS:
    // A load ended: with an image shown (true) or the placeholder (false).
    void loadFinished(bool loaded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void cancel();
    // Shows what the loader already knows of the URL; false when it must be fetched.
    bool showKnown();
    void load();
    void loaded(const QString &key, const QImage &image);
    void display(const QImage &image);

    std::optional<QString> m_urlString;
    int m_size;
    qreal m_cornerRadius;
    QImage m_image; // already scaled to fill the square
    QUrl m_url;     // the loadable URL; empty without one
    QString m_key;  // its key in the loader
    QPointer<ArtworkLoader> m_loader;
    QMetaObject::Connection m_loadedConnection;
    bool m_loading = false;
    bool m_waiting = false;
};
