#pragma once

#include <QAbstractButton>
#include <QString>

class CWSymbol;
class QVariantAnimation;

// One choice of where the guest code goes, in the new-event sheet: a symbol,
// a title and a line of detail, and a mark that says whether it is chosen.
// Checkable; the sheet keeps its rows exclusive. A change of selection blends
// the selection look in on the stage curve unless it is not animated (reduced
// motion) or not shown.
//
// Owner: its sheet. Thread: GUI thread.
class PlacementChoiceRow final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlacementChoiceRow)

public:
    PlacementChoiceRow(const QString &title, const QString &detail, const QString &symbol, QWidget *parent = nullptr);

    // Whether a change of selection animates (not under reduced motion).
    void setAnimated(bool animated);
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QString m_symbol;
    CWSymbol *m_icon;
    CWSymbol *m_mark;
    QVariantAnimation *m_animation;
    qreal m_selection = 0; // the selection look drawn now, 0 … 1
    bool m_animated = true;
};
