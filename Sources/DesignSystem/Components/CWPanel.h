#pragma once

#include <optional>

#include <QWidget>

#include "DesignSystem/Colors.h"

// A box filled with one palette colour, its corners rounded, optionally
// outlined with a hairline: cards, banners, capsules and skeleton bars. The
// colours are named, not resolved, so the panel follows the window's
// appearance. Child widgets and layouts sit on top of it.
class CWPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWPanel)

public:
    CWPanel(qreal radius, CWColor::Name fill, QWidget *parent = nullptr);

    // The fill drawn at this opacity (1 by default).
    void setFillOpacity(qreal opacity);
    // A 1-pixel outline in this colour; the shape then lies half a pixel
    // inside the box, so that the outline falls on whole pixels.
    void setOutline(std::optional<CWColor::Name> outline);
    // The shape half a pixel inside the box without an outline too: a
    // softer edge, where it stands beside outlined shapes.
    void setHairlineInset(bool inset);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    CWColor::Name m_fill;
    qreal m_fillOpacity = 1;
    std::optional<CWColor::Name> m_outline;
    bool m_hairlineInset = false;
};
