#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWThemed.h"

// Plain text in one font and one palette colour. The colour is named, not
// resolved: it is looked up again whenever the window's appearance changes,
// so the text follows the window from dark to light and back.
class CWLabel final : public CWThemed<QLabel> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWLabel)

public:
    CWLabel(const QString &text, qreal size, QFont::Weight weight, CWColor::Name color, QWidget *parent = nullptr);
    CWLabel(const QString &text, const QFont &font, CWColor::Name color, QWidget *parent = nullptr);

    CWColor::Name color() const { return m_color; }
    void setColor(CWColor::Name color);

protected:
    void applyColors() override;

private:
    CWColor::Name m_color;
};
