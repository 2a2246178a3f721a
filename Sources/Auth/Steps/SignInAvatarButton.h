#pragma once

#include <optional>

#include <QAbstractButton>
#include <QImage>
#include <QString>

// A round picture button of the welcome step: a portrait of a seed, or the
// uploaded photo slot (the photo when there is one, else an add-photo symbol),
// ringed in marigold when it is the choice.
class SignInAvatarButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInAvatarButton)

public:
    enum class Kind { portrait, photo };

    SignInAvatarButton(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString seed() const { return m_seed; }
    void setSeed(const QString &seed);
    // The photo slot's file; none shows the add-photo symbol.
    std::optional<QString> photoFilename() const { return m_photoFilename; }
    void setPhotoFilename(const std::optional<QString> &photoFilename);
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    Kind m_kind;
    QString m_seed;
    std::optional<QString> m_photoFilename;
    QImage m_photo;
    bool m_chosen = false;
};
