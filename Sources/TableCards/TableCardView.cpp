/*
 * Paints a guest card with plain QPainter calls in a fixed 220 × 278 coordinate space. paint()
 * clips to the rounded card shape and picks the booth or the table look. Each look walks a y
 * cursor down the card, giving every block a fixed height, so long names shrink or are elided
 * instead of pushing the code down. Both looks share paintQRCode() and the text helpers, and the
 * QR image is made once in the constructor. The brand mark images are cached for the whole
 * process.
 */
#include "TableCards/TableCardView.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Components/CWBrandMark.h"
#include "TableCards/QRCodeRenderer.h"

namespace {

constexpr qreal kCornerRadius = 16;
constexpr qreal kCodeSize = 105;

QColor rgb(qreal r, qreal g, qreal b, qreal alpha = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

// One background glyph: x and y are fractions of the pattern rectangle and place the glyph's
// centre; rotation is in degrees, clockwise when positive.
struct Note {
    const char *symbol;
    qreal x;
    qreal y;
    qreal rotation;
};

// The pattern rectangle is 192 × 250 starting at (14, 14), so the first note's centre lands at x =
// 14 + 0.12 × 192 = 37.04 and y = 14 + 0.22 × 250 = 69.
const Note kNotes[] = {
    {"music.note", 0.12, 0.22, -14},     {"music.quarternote.3", 0.78, 0.18, 10},  {"music.note", 0.86, 0.47, 18},
    {"music.note.list", 0.10, 0.61, -8}, {"music.quarternote.3", 0.78, 0.80, -12}, {"music.note", 0.20, 0.88, 14},
};

// Lays `text` out in at most `maxLines` lines of `width`; true when it fits.
bool fits(const QString &text, const QFont &font, qreal width, qreal height, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // Each line needs its width before the next createLine(), since that width decides where the
    // next line starts.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // WordWrap does not break inside a word, so a single word that is too long shows up as a
        // line wider than asked for. That counts as not fitting, and the caller tries a smaller
        // font.
        if (line.naturalTextWidth() > width + 0.5)
            return false;
        ++lines;
    }
    layout.endLayout();
    // The one unit of slack in height keeps fractional font metrics from rejecting text that fits
    // in practice.
    return lines <= maxLines && lines * QFontMetricsF(font).height() <= height + 1;
}

// No glyph worth showing is narrower than this share of its font's size.
constexpr qreal kNarrowestGlyph = 0.1;

// The start of `text` that `maxLines` lines of `width` could ever show at
// `pixelSize`, with an ellipsis when something was cut: a name of thousands of
// characters is laid out as the few dozen that fit, not as a whole.
QString boundedText(const QString &text, qreal pixelSize, qreal width, int maxLines)
{
    // Counts the narrowest glyphs that could fill a line, plus one, times the lines. At pixel size
    // 12.24 and width 188 that is 188 / 1.224, cut to 153, plus 1, so two lines are bounded at 308
    // characters.
    const qsizetype bound = maxLines * (qsizetype(width / (pixelSize * kNarrowestGlyph)) + 1);
    if (text.size() <= bound)
        return text;
    qsizetype cut = bound;
    // Cutting after a high surrogate would leave half a character, so the whole pair is dropped.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

// Draws `text` centred in `rect`: wrapped to `maxLines`, shrinking down to
// `minScale` of the font's size before it is elided.
void drawShrinkingText(QPainter &painter, const QRectF &rect, const QString &fullText, QFont font, int maxLines,
                       qreal minScale)
{
    // pixelSize() is -1 for a font set in points; the point size then serves as the starting
    // number.
    const qreal fullSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    // Bounded for the smallest size the loop may reach, where the most characters fit, so the cut
    // can't remove text that would have been shown.
    const QString text = boundedText(fullText, qMax(1.0, fullSize * minScale), rect.width(), maxLines);
    bool fitted = false;
    // With minScale 0.72 this tries 15 scales, from 1.0 down to 0.72; the 0.001 keeps rounding
    // errors in the repeated subtraction from skipping the last one. Sizes are rounded to whole
    // pixels, so neighbouring scales can give the same font: 17 × 0.98 is 17 again.
    for (qreal scale = 1.0; scale >= minScale - 0.001; scale -= 0.02) {
        font.setPixelSize(qMax(1, qRound(fullSize * scale)));
        if (fits(text, font, rect.width(), rect.height(), maxLines)) {
            fitted = true;
            break;
        }
    }
    // When nothing fitted, the font is left at the smallest size tried, and the elision below
    // measures with it.
    painter.setFont(font);
    if (maxLines == 1 || fitted) {
        const QString shown = fitted ? text : QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
        painter.drawText(rect, Qt::AlignCenter | (maxLines > 1 ? Qt::TextWordWrap : 0), shown);
        return;
    }
    // Too long even at the smallest size: fill the lines and elide the last.
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        // The last permitted line takes all the remaining text, not just its own share, so that
        // elidedText() sees the overflow and adds the ellipsis.
        if (lines.size() == maxLines - 1) {
            lines.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width()));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Drawn without TextWordWrap, so the line breaks stay exactly where the layout put them.
    painter.drawText(rect, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
}

// origin is the left end at mid-height: the dot reaches 1.25 above and below it, the bar 0.35.
void paintOrnament(QPainter &painter, QPointF origin, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(origin.x(), origin.y() - 1.25, 2.5, 2.5));
    painter.drawRect(QRectF(origin.x() + 4.5, origin.y() - 0.35, 18, 0.7));
}

// Dot, gap and bar, 22.5 in total. It must match the offsets in paintOrnament(), because the label
// row is centred with it.
constexpr qreal kOrnamentWidth = 2.5 + 2 + 18;

// Drawn once: every card of a sheet, print or export shows the same marks.
const QImage &brandMarkImage(int side)
{
    // Shared by all cards without a lock, and filled by grabbing a widget, so it belongs to the
    // GUI thread. The returned reference points into the hash: use it before asking for another
    // side, as an insert can move the entries.
    static QHash<int, QImage> images;
    auto found = images.find(side);
    if (found == images.end()) {
        CWBrandMark mark(side);
        found = images.insert(side, mark.grab().toImage());
    }
    return *found;
}

} // namespace

// m_code is built from the member m_url, not from the parameter, which has been moved from by
// then. This relies on m_url being declared before m_code in the class.
TableCardView::TableCardView(QString eventName, QString cardLabel, QUrl url, std::optional<QString> avatarSeed,
                             QWidget *parent)
    : QWidget(parent)
    , m_eventName(std::move(eventName))
    , m_cardLabel(std::move(cardLabel))
    , m_url(std::move(url))
    , m_avatarSeed(std::move(avatarSeed))
    , m_code(QRCodeRenderer::image(m_url.toString(QUrl::FullyEncoded)))
{
    setFixedSize(kWidth, kHeight);
    // The corners outside the rounded clip are never painted, so they have to show what lies
    // behind the card.
    setAttribute(Qt::WA_TranslucentBackground);
    // Screen readers hear which card this is and where it leads.
    setAccessibleName(accessibleText(m_cardLabel, m_url));
    setAccessibleDescription(m_eventName);
}

QString TableCardView::accessibleText(const QString &cardLabel, const QUrl &url)
{
    return QStringLiteral("%1 card, %2").arg(cardLabel, url.toString(QUrl::FullyEncoded));
}

void TableCardView::setEventName(const QString &eventName)
{
    // An unchanged name costs no repaint. The QR image stays as it is in either case, since it
    // depends on the URL alone.
    if (eventName == m_eventName)
        return;
    m_eventName = eventName;
    setAccessibleDescription(m_eventName);
    update();
}

QString TableCardView::linkText(const QUrl &url)
{
    // Shortens only the text for reading; the QR code is made from the full URL, scheme included.
    QString text = url.toString(QUrl::FullyEncoded);
    text.remove(QStringLiteral("https://"));
    text.remove(QStringLiteral("http://"));
    return text;
}

void TableCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter);
}

void TableCardView::paint(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kWidth, kHeight), kCornerRadius, kCornerRadius);
    // IntersectClip keeps any clip the caller has already set, and save() and restore() hand the
    // painter back unchanged, so several cards can be painted with one painter.
    painter.setClipPath(clip, Qt::IntersectClip);
    if (isBooth())
        paintBooth(painter);
    else
        paintTable(painter);
    painter.restore();
}

void TableCardView::paintQRCode(QPainter &painter, QPointF center, bool withFrame) const
{
    const QRCodeRenderer::Badge badge = m_avatarSeed ? QRCodeRenderer::Badge::djPortrait(*m_avatarSeed)
                                                     : QRCodeRenderer::Badge::brandMark(brandMarkImage(64));
    // The tile's side comes from tileSide() here and in both looks, so the frame, the shadow and
    // the space reserved for the code agree.
    const qreal side = QRCodeRenderer::tileSide(kCodeSize);
    const QPointF origin(center.x() - side / 2, center.y() - side / 2);
    QRCodeRenderer::paintTile(painter, origin, kCodeSize, m_code, badge);
    if (withFrame) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(rgb(0.55, 0.38, 0.15, 0.22), 1));
        // Inset by half the pen's width, so the 1-wide stroke stays inside the tile's edge.
        painter.drawRoundedRect(QRectF(origin, QSizeF(side, side)).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }
}

void TableCardView::paintBooth(QPainter &painter) const
{
    const QRectF bounds(0, 0, kWidth, kHeight);
    QLinearGradient background(bounds.topLeft(), bounds.bottomRight());
    background.setColorAt(0, rgb(0.075, 0.07, 0.13));
    background.setColorAt(1, rgb(0.12, 0.075, 0.18));
    painter.fillRect(bounds, background);

    // Music notes, inset 14.
    const QRectF pattern = bounds.adjusted(14, 14, -14, -14);
    for (int i = 0; i < int(std::size(kNotes)); ++i) {
        const Note &note = kNotes[i];
        const qreal side = i % 2 == 0 ? 12 : 10;
        painter.save();
        // Moving to the note's centre before rotating makes the glyph turn about its own middle,
        // which is why its rectangle is centred on (0, 0).
        painter.translate(pattern.left() + note.x * pattern.width(), pattern.top() + note.y * pattern.height());
        painter.rotate(note.rotation);
        CWIcon::paint(painter, QRectF(-side / 2, -side / 2, side, side), QString::fromLatin1(note.symbol),
                      rgb(1, 1, 1, 0.055));
        painter.restore();
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rgb(1, 1, 1, 0.15), 0.75));
    painter.drawRoundedRect(bounds.adjusted(7, 7, -7, -7), 12, 12);

    // Soft glows: a radial falloff stands in for the blur.
    const auto glow = [&painter](QPointF center, qreal diameter, const QColor &color) {
        // For a diameter of 145 the radius is 72.5 + 26 = 98.5. The colour falls to half its alpha
        // at 72.5 / 98.5, about 0.74 of the way out, and to nothing at the rim.
        const qreal radius = diameter / 2 + 26;
        QRadialGradient gradient(center, radius);
        gradient.setColorAt(0, color);
        gradient.setColorAt(diameter / 2 / radius, QColor(color.red(), color.green(), color.blue(), color.alpha() / 2));
        gradient.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(center, radius, radius);
    };
    // The card's centre is (110, 139), so the glows sit at (202, 23) and (12, 251), near opposite
    // corners, and the clip trims what spills over.
    glow(bounds.center() + QPointF(92, -116), 145, rgb(0.96, 0.55, 0.27, 0.22));
    glow(bounds.center() + QPointF(-98, 112), 120, rgb(0.35, 0.72, 0.91, 0.18));

    // Leaves a column 188 wide from x = 16. From y = 16 the cursor goes to 34 after the top row
    // and to 84 after the title block, where the code tile begins.
    const QRectF content = bounds.adjusted(16, 16, -16, -16);
    const QColor topColor = rgb(1, 1, 1, 0.72);
    qreal y = content.top();
    // Top row.
    {
        painter.save();
        painter.setOpacity(0.72);
        painter.drawImage(QRectF(content.left(), y, 11, 11), brandMarkImage(33));
        painter.restore();
        painter.setPen(topColor);
        painter.setFont(CWFont::tracked(CWFont::font(8, QFont::Bold, CWFont::Design::rounded), 1.2));
        painter.drawText(QRectF(content.left() + 15, y, 100, 11), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("CRATEWISE"));
        painter.setFont(CWFont::tracked(CWFont::font(8, QFont::Bold, CWFont::Design::rounded), 1.4));
        painter.drawText(QRectF(content.left(), y, content.width(), 11), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("DJ BOOTH"));
        y += 11 + 7;
    }
    // Title block, fixed at 43 so the code never moves.
    {
        painter.setPen(Qt::white);
        // The name gets 43 - 3 - 10 = 30 of the block's height; the rest is a gap of 3 and the
        // 10-high caption, which starts 33 below the block's top.
        drawShrinkingText(painter, QRectF(content.left(), y, content.width(), 43 - 3 - 10), m_eventName,
                          CWFont::font(17, QFont::DemiBold, CWFont::Design::rounded), 2, 0.72);
        painter.setPen(rgb(0.97, 0.67, 0.28));
        painter.setFont(CWFont::tracked(CWFont::font(8, QFont::Bold, CWFont::Design::rounded), 1.5));
        painter.drawText(QRectF(content.left(), y + 43 - 10, content.width(), 10), Qt::AlignCenter,
                         QStringLiteral("DROP YOUR REQUEST"));
        y += 43 + 7;
    }
    const qreal side = QRCodeRenderer::tileSide(kCodeSize);
    {
        // Shadow of the code tile.
        QRadialGradient shadow(QPointF(bounds.center().x(), y + side / 2), side / 2 + 12);
        shadow.setColorAt(0.8, rgb(0.46, 0.77, 0.95, 0.25));
        shadow.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawRoundedRect(QRectF(bounds.center().x() - side / 2 - 12, y - 12, side + 24, side + 24), 19, 19);
        paintQRCode(painter, QPointF(bounds.center().x(), y + side / 2), false);
        y += side + 7;
    }
    painter.setPen(rgb(1, 1, 1, 0.62));
    drawShrinkingText(painter, QRectF(content.left(), y, content.width(), 12), linkText(m_url),
                      CWFont::font(8.5, QFont::Medium, CWFont::Design::monospaced), 1, 0.75);

    // Painted last, so the glows and the background lie beneath the outline.
    QLinearGradient outline(bounds.topLeft(), bounds.bottomRight());
    outline.setColorAt(0, rgb(1, 1, 1, 0.36));
    outline.setColorAt(0.5, QColor(175, 82, 222, 92));
    outline.setColorAt(1, QColor(50, 173, 230, 71));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(outline), 1));
    painter.drawRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), kCornerRadius - 1, kCornerRadius - 1);
}

void TableCardView::paintTable(QPainter &painter) const
{
    const QRectF bounds(0, 0, kWidth, kHeight);
    painter.fillRect(bounds, rgb(0.965, 0.935, 0.865));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rgb(0.55, 0.38, 0.15, 0.72), 1));
    // A 1-wide pen centred on a half unit covers whole units, which keeps the line crisp at scale
    // 1.
    painter.drawRoundedRect(bounds.adjusted(7.5, 7.5, -7.5, -7.5), 13, 13);
    painter.setPen(QPen(rgb(0.55, 0.38, 0.15, 0.24), 0.7));
    painter.drawRoundedRect(bounds.adjusted(11, 11, -11, -11), 10, 10);

    // Leaves a column 182 wide from x = 19. From y = 16 the cursor reaches 35 after the label row,
    // 81 after the name and 98 after the caption, where the code tile begins.
    const QRectF content = bounds.adjusted(19, 16, -19, -16);
    qreal y = content.top();
    // Label row: ornament, label, ornament (both dot first).
    {
        const QColor color = rgb(0.45, 0.31, 0.13);
        const QFont font = CWFont::tracked(CWFont::font(9, QFont::Bold, CWFont::Design::rounded), 1.7);
        const QString label = m_cardLabel.toUpper();
        // The label may take what two ornaments and their gaps of 7 leave over: 182 - 2 × 29.5 =
        // 123. A longer label is elided to that width below.
        const qreal labelWidth =
            qMin(QFontMetricsF(font).horizontalAdvance(label), content.width() - 2 * (kOrnamentWidth + 7));
        const qreal rowWidth = labelWidth + 2 * (kOrnamentWidth + 7);
        // Centres the row as a whole: a label 60 wide makes a row of 119, which starts at 110 -
        // 59.5 = 50.5.
        const qreal left = bounds.center().x() - rowWidth / 2;
        const qreal mid = y + 6;
        paintOrnament(painter, QPointF(left, mid), color);
        painter.setPen(color);
        painter.setFont(font);
        painter.drawText(QRectF(left + kOrnamentWidth + 7, y, labelWidth, 12), Qt::AlignCenter,
                         QFontMetricsF(font).elidedText(label, Qt::ElideRight, labelWidth));
        paintOrnament(painter, QPointF(left + kOrnamentWidth + 7 + labelWidth + 7, mid), color);
        y += 12 + 7;
    }
    painter.setPen(rgb(0.16, 0.13, 0.10));
    // The full 39 is used up even by a one-line name, so the code sits at the same height on every
    // table card.
    drawShrinkingText(painter, QRectF(content.left(), y, content.width(), 39), m_eventName,
                      CWFont::font(17, QFont::DemiBold, CWFont::Design::serif), 2, 0.72);
    y += 39 + 7;
    painter.setPen(rgb(0.42, 0.36, 0.28));
    painter.setFont(CWFont::tracked(CWFont::font(8, QFont::DemiBold, CWFont::Design::rounded), 1.1));
    painter.drawText(QRectF(content.left(), y, content.width(), 10), Qt::AlignCenter,
                     QStringLiteral("SCAN TO REQUEST A SONG"));
    y += 10 + 7;
    const qreal side = QRCodeRenderer::tileSide(kCodeSize);
    paintQRCode(painter, QPointF(bounds.center().x(), y + side / 2), true);
    y += side + 7;
    painter.setPen(rgb(0.36, 0.31, 0.25));
    drawShrinkingText(painter, QRectF(content.left(), y, content.width(), 11), linkText(m_url),
                      CWFont::font(8.5, QFont::Medium, CWFont::Design::monospaced), 1, 0.75);
    y += 11 + 7;
    // Footer: line, CRATEWISE, line.
    {
        const QColor color = rgb(0.55, 0.38, 0.15, 0.55);
        const QFont font = CWFont::tracked(CWFont::font(7, QFont::Bold, CWFont::Design::rounded), 1.4);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(QStringLiteral("CRATEWISE"));
        // The 14 is a gap of 7 on each side of the word; both lines share what is left of the
        // column equally.
        const qreal lineWidth = (content.width() - textWidth - 14) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // An offset of 4.65 with a height of 0.7 puts the line's middle at 5, half the height of
        // the 10-high text row.
        painter.drawRect(QRectF(content.left(), y + 4.65, lineWidth, 0.7));
        painter.drawRect(QRectF(content.right() - lineWidth, y + 4.65, lineWidth, 0.7));
        painter.setPen(color);
        painter.setFont(font);
        painter.drawText(QRectF(content.left() + lineWidth + 7, y, textWidth, 10), Qt::AlignCenter,
                         QStringLiteral("CRATEWISE"));
    }
    // Corner dots, cut by the card's clip.
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb(0.78, 0.68, 0.51));
    // Spans x 210 to 224 and y -4 to 10, so part of it lies beyond the card and only the piece
    // inside the rounded corner shows. The next dot mirrors it at the bottom left.
    painter.drawEllipse(QRectF(bounds.right() - 14 + 4, bounds.top() - 4, 14, 14));
    painter.drawEllipse(QRectF(bounds.left() - 4, bounds.bottom() - 14 + 4, 14, 14));
}
