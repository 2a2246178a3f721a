/*
 * Breaks and elides a text to fit the label's box. A new text, a resize and a font change all end
 * in refit(), which runs fittedLines() on the stored text and hands the result to QLabel. QLabel's
 * own text is therefore derived: m_full is the source, and m_fullWidth has to be measured again
 * whenever text or font changes. heightForWidth() runs the same breaking for a width that a layout
 * proposes.
 */
#include "DesignSystem/Components/CWElidedLabel.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

#include "DesignSystem/PlainText.h"
#include "Models/DisplayText.h"

namespace {

// Rounded up: a box of the rounded advance can be a fraction too narrow, and
// the text would be elided in the box made for it.
int advanceOf(const QString &text, const QFont &font)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

} // namespace

// A `maxLines` below 1 counts as 1. Above 1 the vertical policy is Fixed, because refit() sets the
// height itself.
CWElidedLabel::CWElidedLabel(int maxLines, QWidget *parent)
    : CWThemed(parent)
    , m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, m_maxLines > 1 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    refit();
}

void CWElidedLabel::setFullText(const QString &text)
{
    if (text == m_full)
        return;
    m_full = text;
    m_fullWidth = advanceOf(m_full, font());
    updateGeometry();
    refit();
}

void CWElidedLabel::setColor(CWColor::Name color)
{
    m_color = color;
    applyColors();
}

void CWElidedLabel::applyColors()
{
    if (m_color)
        setTextColor(*m_color);
}

// Lets QTextLayout break each paragraph until one allowed line is left, then joins all the
// remaining text into that line. With two lines and enough width, "a\nb\nc" gives "a" and "b c".
QStringList CWElidedLabel::fittedLines(const QString &text, const QFont &font, int width, int maxLines, bool *cut)
{
    const QFontMetrics metrics(font);
    const auto elideRest = [&](QString rest) {
        rest.replace(u'\n', u' ');
        const QString fitted = metrics.elidedText(rest, Qt::ElideRight, width);
        // Compared after the breaks became spaces, so joining lines does not count as a cut.
        if (cut)
            *cut = fitted != rest;
        return fitted;
    };
    if (cut)
        *cut = false;
    if (maxLines <= 1 || text.isEmpty())
        return {elideRest(text)};

    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Each line the text breaks itself is a paragraph of its own.
    for (qsizetype start = 0; start <= text.size();) {
        // The loop also runs with start equal to the size, so a text ending in a break gets its
        // empty last line: "a\n" gives two lines.
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QString paragraph = text.mid(start, end - start);
        if (lines.size() == maxLines - 1 && end < text.size()) {
            lines.append(elideRest(text.mid(start).trimmed()));
            return lines;
        }
        if (paragraph.isEmpty())
            lines.append(QString());
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = paragraph.isEmpty() ? QTextLine() : layout.createLine(); line.isValid();
             line = layout.createLine()) {
            line.setLineWidth(width);
            // The rest is taken from the whole text, hence `start` plus the offset within the
            // paragraph. If it fits, it comes back without an ellipsis.
            if (lines.size() == maxLines - 1) {
                lines.append(elideRest(text.mid(start + line.textStart()).trimmed()));
                layout.endLayout();
                return lines;
            }
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        start = end + 1;
    }
    return lines;
}

int CWElidedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const qsizetype lines = fittedLines(m_full, font(), width - margins.left() - margins.right(), m_maxLines).size();
    return QFontMetrics(font()).lineSpacing() * int(std::max<qsizetype>(1, lines)) + margins.top() + margins.bottom();
}

void CWElidedLabel::refit()
{
    // Before the first layout there is no box to fit: the text is shown whole.
    bool cut = false;
    const QStringList lines =
        testAttribute(Qt::WA_Resized) ? fittedLines(m_full, font(), width(), m_maxLines, &cut) : QStringList{m_full};
    QStringList shown;
    for (const QString &line : lines)
        shown.append(DisplayText::isolated(line));
    m_elided = cut;
    QLabel::setText(shown.join(u'\n'));
    setToolTip(m_elided ? CWText::toolTip(m_full) : QString());
    if (m_maxLines > 1) {
        const int height = QFontMetrics(font()).lineSpacing() * int(std::max<qsizetype>(1, lines.size()));
        // Setting the height can resize the label and so call refit() again; skipping an unchanged
        // height ends that round.
        if (height != this->height() || minimumHeight() != height)
            setFixedHeight(height);
    }
}

QSize CWElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics(font());
    // Counts the breaks in the text as refit() last fitted it, not those in m_full.
    const int height = m_maxLines > 1 ? metrics.lineSpacing() * (int(text().count(u'\n')) + 1) : metrics.height();
    return {m_fullWidth + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize CWElidedLabel::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // Room for about two ellipses, or less when the whole text is narrower than that.
    return {std::min(hint.width(), fontMetrics().horizontalAdvance(QChar(0x2026)) * 2), hint.height()};
}

void CWElidedLabel::resizeEvent(QResizeEvent *event)
{
    CWThemed::resizeEvent(event);
    refit();
}

void CWElidedLabel::changeEvent(QEvent *event)
{
    CWThemed::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_fullWidth = advanceOf(m_full, font());
        updateGeometry();
        refit();
    }
}
