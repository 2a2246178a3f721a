#pragma once

#include <QLabel>
#include <QString>

#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWThemed.h"

// One symbol icon, `side` pixels square, in a named palette colour. The
// colour is looked up again when the window's appearance changes, so the
// symbol follows the window from dark to light and back. Sized to the symbol;
// a caller that lines symbols up in a column sets a wider size itself.
// Owner: its parent. Thread: GUI.
class CWSymbol final : public CWThemed<QLabel> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWSymbol)

public:
    CWSymbol(const QString &symbol, int side, CWColor::Name color, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol, CWColor::Name color);

protected:
    void applyColors() override;

private:
    QString m_symbol;
    int m_side;
    CWColor::Name m_color;
};
