#pragma once

#include <QObject>

class QWidget;

// Keeps what floats over the events home's column in place: the ribbon fills
// the home behind everything, the profile orb sits in the bottom-left corner
// on top. A layout cannot place them: they overlap the column it lays out.
// Placed again whenever the home is resized or shown.
//
// Owner: the home. Thread: GUI thread.
class HomeOverlayPlacer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeOverlayPlacer)

public:
    // `ribbon` and `orb` are children of `home`.
    HomeOverlayPlacer(QWidget *home, QWidget *ribbon, QWidget *orb);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_home;
    QWidget *m_ribbon;
    QWidget *m_orb;
};
