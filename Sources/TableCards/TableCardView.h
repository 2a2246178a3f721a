#pragma once

#include <optional>

#include <QString>
#include <QUrl>
#include <QWidget>

// One printable guest card, fixed at 220 × 278: the event's name, the guest link
// as a QR code (with the DJ's portrait, or the brand mark, in its centre) and as
// short text, and where the card goes. "DJ Booth" gives the dark booth look,
// every other label the light paper table look. Its colours are fixed so a card
// looks the same in either appearance and on paper. No state, no actions.
class TableCardView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableCardView)

public:
    static constexpr int kWidth = 220;
    static constexpr int kHeight = 278;
    static inline const QString kBoothLabel = QStringLiteral("DJ Booth");

    TableCardView(QString eventName, QString cardLabel, QUrl url, std::optional<QString> avatarSeed = std::nullopt,
                  QWidget *parent = nullptr);

    const QString &eventName() const { return m_eventName; }
    void setEventName(const QString &eventName);
    const QString &cardLabel() const { return m_cardLabel; }
    const QUrl &url() const { return m_url; }

    bool isBooth() const { return m_cardLabel == kBoothLabel; }

    // The printed link: the URL's text without "https://" and "http://".
    static QString linkText(const QUrl &url);
    // What screen readers call the card: its label and its whole guest URL.
    static QString accessibleText(const QString &cardLabel, const QUrl &url);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

    // Paints the card into the kWidth × kHeight rectangle at the painter's
    // origin, one unit per point: on screen, on a printed page or into an image.
    void paint(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBooth(QPainter &painter) const;
    void paintTable(QPainter &painter) const;
    void paintQRCode(QPainter &painter, QPointF center, bool withFrame) const;

    QString m_eventName;
    QString m_cardLabel;
    QUrl m_url;
    std::optional<QString> m_avatarSeed;
    QImage m_code; // of m_url, made once
};
