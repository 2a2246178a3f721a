#pragma once

#include <QAbstractButton>
#include <QPointer>

#include "DesignSystem/ButtonStyles.h"

class QGraphicsDropShadowEffect;
class QPainter;
class QVariantAnimation;

// A push button drawn in one of the application's button styles: a text
// label, a symbol, or both (symbol first). It paints its own hover, press and
// disabled states; the press (and the sign-in button's hover shadow) animate
// with the standard curve.
class CWButton : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWButton)

public:
    explicit CWButton(ButtonStyle style, const QString &text = {}, QWidget *parent = nullptr);
    CWButton(ButtonStyle style, const QString &text, const QString &symbol, QWidget *parent = nullptr);
    ~CWButton() override;

    ButtonStyle buttonStyle() const { return m_style; }

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);

    // Busy: a small progress indicator spins beside the label (e.g. "Sending…").
    void setBusy(bool busy);

    // The state the button paints now, animations included.
    ButtonState paintState() const;
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setHovered(bool hovered);
    void syncPressed();
    void applyShadow();
    QFont labelFont() const;
    QSize labelSize() const;
    int symbolSide() const;
    void paintBusyIndicator(QPainter &painter, const QRectF &area, const QColor &color) const;

    ButtonStyle m_style;
    QString m_symbol;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_keyboardFocus = false;
    bool m_busy = false;
    qreal m_busyPhase = 0; // 0 … 1, one turn of the indicator
    qreal m_pressProgress = 0;
    qreal m_hoverProgress = 0;
    QVariantAnimation *m_pressAnimation = nullptr;
    QVariantAnimation *m_hoverAnimation = nullptr;
    QVariantAnimation *m_busyAnimation = nullptr;
    QPointer<QGraphicsDropShadowEffect> m_shadow;
};
