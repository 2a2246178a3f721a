#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QImage>
#include <QString>

class QVariantAnimation;

// The account button of the events home: avatar with a status dot, display name,
// a detail line and an up-and-down chevron on a rounded glass card. Hovering
// enlarges the card and the avatar and brightens the outline over 0.26 s; under
// reduced motion the card keeps its size and the rest changes at once. Names and
// details are shown as plain text, elided to one line.
class ProfileOrbButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileOrbButton)

public:
    ProfileOrbButton(const QString &displayName, const QString &avatarSeed,
                     const std::optional<QString> &avatarPhotoFilename, const QString &detail,
                     std::function<void()> action = {}, QWidget *parent = nullptr);

    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &displayName);
    QString avatarSeed() const { return m_avatarSeed; }
    void setAvatarSeed(const QString &avatarSeed);
    std::optional<QString> avatarPhotoFilename() const { return m_avatarPhotoFilename; }
    void setAvatarPhotoFilename(const std::optional<QString> &avatarPhotoFilename);
    QString detail() const { return m_detail; }
    void setDetail(const QString &detail);

    // The desktop's reduce-motion setting, handed in by the owner.
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);

    bool isHovering() const { return m_hovering; }
    // The scales drawn now, animation included.
    qreal cardScale() const;
    qreal avatarScale() const;
    qreal strokeOpacity() const;
    bool showsPhoto() const { return !m_photo.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void setHovering(bool hovering);
    void reloadPhoto();
    void updateLabels();
    QRectF cardRect() const;

    QString m_displayName;
    QString m_avatarSeed;
    std::optional<QString> m_avatarPhotoFilename;
    QString m_detail;
    QImage m_photo;
    bool m_reducedMotion = false;
    bool m_hovering = false;
    qreal m_hoverProgress = 0;
    QVariantAnimation *m_hoverAnimation;
};
