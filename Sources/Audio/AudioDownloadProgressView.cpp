#include "Audio/AudioDownloadProgressView.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "Audio/AudioDownloadProgress.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"

namespace {

constexpr int kSpacing = 8;
constexpr int kBarHeight = 4;
constexpr int kRowSpacing = 12;
constexpr double kDownloadedFraction = 0.92;

QFont labelFont()
{
    return CWFont::font(11, QFont::Medium);
}
QFont percentFont()
{
    return CWFont::withMonospacedDigits(CWFont::font(13, QFont::DemiBold));
}

int rowHeight()
{
    return static_cast<int>(
        std::ceil(std::max(QFontMetricsF(labelFont()).height(), QFontMetricsF(percentFont()).height())));
}

} // namespace

AudioDownloadProgressView::AudioDownloadProgressView(double progress, bool saving, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProgress(progress, saving);
}

void AudioDownloadProgressView::setProgress(double progress, bool saving)
{
    // NaN never equals itself: compare the texts and fill that are shown.
    const bool same =
        m_saving == saving && (m_progress == progress || (std::isnan(m_progress) && std::isnan(progress)));
    m_progress = progress;
    m_saving = saving;
    setAccessibleName(labelText());
    setAccessibleDescription(accessibleValueText());
    if (!same)
        update();
}

int AudioDownloadProgressView::percent() const
{
    return m_saving ? 100 : AudioDownloadProgress{m_progress}.percent();
}

QString AudioDownloadProgressView::labelText() const
{
    return m_saving ? QStringLiteral("Saving MP3") : AudioDownloadProgress{m_progress}.stage();
}

QString AudioDownloadProgressView::percentText() const
{
    return AudioDownloadProgress::percentText(percent());
}

QString AudioDownloadProgressView::accessibleValueText() const
{
    return QString::number(percent()) + QStringLiteral(" percent downloaded");
}

double AudioDownloadProgressView::barFill() const
{
    if (m_saving)
        return 1;
    if (!std::isfinite(m_progress) || m_progress <= 0)
        return 0;
    if (m_progress > 1)
        return 1;
    return std::min(1.0, m_progress / kDownloadedFraction);
}

QSize AudioDownloadProgressView::sizeHint() const
{
    return {240, rowHeight() + kSpacing + kBarHeight};
}

QSize AudioDownloadProgressView::minimumSizeHint() const
{
    const int texts = QFontMetrics(labelFont()).horizontalAdvance(QStringLiteral("Converting to MP3")) + kRowSpacing
                      + QFontMetrics(percentFont()).horizontalAdvance(QStringLiteral("100%"));
    return {texts, sizeHint().height()};
}

void AudioDownloadProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int row = rowHeight();
    // Both texts sit on one baseline.
    const qreal baseline = std::max(QFontMetricsF(labelFont()).ascent(), QFontMetricsF(percentFont()).ascent());

    painter.setFont(percentFont());
    painter.setPen(CWColor::of(CWColor::Name::ink, this));
    const QString percentLabel = percentText();
    const qreal percentWidth = QFontMetricsF(percentFont()).horizontalAdvance(percentLabel);
    painter.drawText(QPointF(width() - percentWidth, baseline), percentLabel);

    painter.setFont(labelFont());
    painter.setPen(CWColor::of(CWColor::Name::muted, this));
    const QString label =
        QFontMetrics(labelFont())
            .elidedText(labelText(), Qt::ElideRight, std::max(0, int(width() - percentWidth - kRowSpacing)));
    painter.drawText(QPointF(0, baseline), label);

    const QRectF track(0, row + kSpacing, width(), kBarHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CWColor::of(CWColor::Name::line, this));
    painter.drawRoundedRect(track, kBarHeight / 2.0, kBarHeight / 2.0);
    const double fill = barFill();
    if (fill > 0) {
        painter.setBrush(CWColor::of(CWColor::Name::marigold, this));
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fill, kBarHeight)), kBarHeight / 2.0,
                                kBarHeight / 2.0);
    }
}
