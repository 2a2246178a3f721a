#pragma once

#include <optional>

#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>

#include "Profile/AvatarEdition.h"

class QPainter;

// One built-in portrait, chosen by an avatar seed, drawn as a circle of `size`
// points. With no edition given, the seed's own suffix picks the edition. A
// portrait that cannot be loaded shows the person symbol instead. The widget keeps
// a rim of a point or two so the hover growth stays visible.
//
// Each portrait is decoded the first time a view needs it and kept for the life of
// the process.
class HumanAvatarView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HumanAvatarView)

public:
    static constexpr int kThumbnailMaxPixels = 384;

    HumanAvatarView(const QString &seed, qreal size, bool isHovering = false,
                    std::optional<AvatarEdition> edition = std::nullopt, QWidget *parent = nullptr);

    QString seed() const { return m_seed; }
    void setSeed(const QString &seed);
    qreal avatarSize() const { return m_size; }
    void setAvatarSize(qreal size);
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    std::optional<AvatarEdition> edition() const { return m_edition; }

    // The edition drawn: the one given, else the seed's.
    AvatarEdition shownEdition() const;
    // "HumanAvatar-4", "DJAvatar-16", …
    QString resourceName() const;
    // False while the person symbol stands in.
    bool showsPortrait() const;

    // The accessibility label of a portrait of `edition`.
    static QString accessibleLabel(AvatarEdition edition);

    // A portrait resource decoded with its longer side at most 384 pixels; null when
    // the resource is missing or undecodable.
    static QImage thumbnail(const QString &resourceName);
    // Every portrait that could be decoded, by resource name (decodes them all).
    static const QHash<QString, QImage> &images();
    // The portrait a seed shows, or a null image.
    static QImage portrait(const QString &seed, std::optional<AvatarEdition> edition = std::nullopt);

    // Draws what the view draws into `disc`: for painters of other views, such as
    // the QR cards.
    static void paint(QPainter &painter, const QRectF &disc, const QString &seed, std::optional<AvatarEdition> edition,
                      const QWidget *colours);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateGeometryAndLabel();
    // The portrait resource, decoded once; null when missing or undecodable.
    static QImage decodedPortrait(const QString &resourceName);

    QString m_seed;
    qreal m_size;
    bool m_hovering;
    std::optional<AvatarEdition> m_edition;
};
