#pragma once

#include <optional>

#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;

// The account's picture: its uploaded photo when it has one that can be read from
// the photo folder, else the portrait of its seed (the seed picks the edition).
//
// The photo is read when the file name is set and again each time the view is
// shown, not on every repaint: hover animations repaint many times a second.
class AccountAvatarView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountAvatarView)

public:
    AccountAvatarView(const QString &seed, const std::optional<QString> &photoFilename, qreal size,
                      bool isHovering = false, QWidget *parent = nullptr);

    QString seed() const { return m_seed; }
    void setSeed(const QString &seed);
    std::optional<QString> photoFilename() const { return m_photoFilename; }
    void setPhotoFilename(const std::optional<QString> &photoFilename);
    qreal avatarSize() const { return m_size; }
    void setAvatarSize(qreal size);
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);

    // True while the photo (not the portrait) is shown.
    bool showsPhoto() const { return !m_photo.isNull(); }
    // Reads the photo file again (it may have appeared or gone).
    void reloadPhoto();

    // The photo of a file name, or a null image. No name: the folder is not touched.
    static QImage loadPhoto(const std::optional<QString> &photoFilename);
    // Draws the photo when there is one, else the seed's portrait.
    static void paint(QPainter &painter, const QRectF &disc, const QString &seed, const QImage &photo,
                      const QWidget *colours);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateGeometryAndLabel();

    QString m_seed;
    std::optional<QString> m_photoFilename;
    qreal m_size;
    bool m_hovering;
    QImage m_photo;
};
