#pragma once

#include <limits>
#include <optional>

#include <QLabel>
#include <QString>

#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWThemed.h"

// A label for outside text (a guest's title, an event's name): the text is
// shown plain, each line in a direction isolate so that it cannot reorder
// what stands around it, wrapped to at most `maxLines` lines and elided with
// "…" where it would leave the label's box. The whole text is its tooltip
// while it is cut. With more than one line the label takes the height of the
// lines it shows, so the widgets below it in a layout never overlap it. A line
// break in the text starts a new line. With kAllLines nothing is cut: the label
// is as tall as the text's lines at the width it is given (heightForWidth).
// Cleaning the text (controls, length) is the records' job, not this label's.
// Given a palette colour, the text follows the window's appearance in it.
class CWElidedLabel final : public CWThemed<QLabel> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWElidedLabel)

public:
    static constexpr int kAllLines = std::numeric_limits<int>::max();

    explicit CWElidedLabel(int maxLines = 1, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    bool isElided() const { return m_elided; }

    void setColor(CWColor::Name color);

    // Each line of `text` as it fits `width` in `font`: at most `maxLines`,
    // the last elided when the text goes on (then `*cut` is set). Not isolated.
    static QStringList fittedLines(const QString &text, const QFont &font, int width, int maxLines,
                                   bool *cut = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines == kAllLines; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void applyColors() override;

private:
    void refit();

    int m_maxLines;
    QString m_full;
    int m_fullWidth = 0; // the advance of the whole text on one line, kept for size hints
    bool m_elided = false;
    std::optional<CWColor::Name> m_color;
};
