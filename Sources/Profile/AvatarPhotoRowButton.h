#pragma once

#include <optional>

#include <QAbstractButton>
#include <QImage>
#include <QString>

// The picture editor's photo row: a badge (the photo in photo mode, else an
// add-photo symbol), "Use your photo" or "Change your photo", a hint and a chevron,
// on a card tinted in photo mode.
class AvatarPhotoRowButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvatarPhotoRowButton)

public:
    explicit AvatarPhotoRowButton(QWidget *parent = nullptr);

    // Photo mode while a photo file name is set.
    void setChoice(const QString &seed, const std::optional<QString> &photoFilename);
    bool isPhotoMode() const { return m_photoFilename.has_value(); }
    QString title() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_seed;
    std::optional<QString> m_photoFilename;
    QImage m_photo;
};
