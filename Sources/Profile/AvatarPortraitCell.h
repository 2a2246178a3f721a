#pragma once

#include <QAbstractButton>
#include <QString>

// One portrait of the picture editor's grids: the portrait of a seed in a ring,
// a check badge while selected, and the portrait's caption. Selection is set by
// the editor; a click only reports itself.
class AvatarPortraitCell final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvatarPortraitCell)

public:
    static constexpr int kPortraitSide = 72;

    explicit AvatarPortraitCell(const QString &seed, QWidget *parent = nullptr);

    QString seed() const { return m_seed; }
    // "Choose Rose hijab DJ portrait", "Choose Classic bob original portrait", …
    static QString accessibleLabel(const QString &seed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    QString m_seed;
};
