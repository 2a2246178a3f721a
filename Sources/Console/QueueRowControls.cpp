#include "Console/QueueRowControls.h"

#include <algorithm>
#include <cmath>

#include <QAccessibleWidget>
#include <QPainter>

#include "Audio/AudioDownloadProgress.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"

namespace {

constexpr int kControlHeight = 30;

class AccessibleChip final : public QAccessibleWidget {
public:
    explicit AccessibleChip(DownloadsChip *chip)
        : QAccessibleWidget(chip, QAccessible::Button)
    {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        auto *chip = static_cast<DownloadsChip *>(widget());
        if (name == pressAction() && chip->onActivate)
            chip->onActivate();
    }
};

// The chip has no meta-object of its own: it is told from other plain widgets by its type.
QAccessibleInterface *accessibleChip(const QString &, QObject *object)
{
    if (auto *chip = dynamic_cast<DownloadsChip *>(object))
        return new AccessibleChip(chip);
    return nullptr;
}

} // namespace

QueueRowSpinner::QueueRowSpinner(const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
    , m_timer(this)
{
    setFixedSize(112, kControlHeight);
    setAccessibleName(accessibleName);
    m_timer.setInterval(60);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void QueueRowSpinner::showEvent(QShowEvent *)
{
    m_timer.start();
}

void QueueRowSpinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void QueueRowSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(QPointF(width() / 2.0 - 7, height() / 2.0 - 7), QSizeF(14, 14));
    p.setPen(QPen(CWColor::of(CWColor::Name::line, this), 2));
    p.drawEllipse(ring);
    p.setPen(QPen(CWColor::of(CWColor::Name::muted, this), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -m_angle * 16, 90 * 16);
}

DownloadProgressControl::DownloadProgressControl(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(32);
}

void DownloadProgressControl::setProgress(double progress)
{
    m_progress = progress;
    const AudioDownloadProgress p{progress};
    m_text = p.stage() + QStringLiteral(" \u00B7 ") + AudioDownloadProgress::percentText(p.percent());
    setAccessibleName(m_text);
    setAccessibleDescription(QString::number(p.percent()) + QStringLiteral(" percent downloaded"));
    setFixedWidth(5 + 24 + 8 + QFontMetrics(font()).horizontalAdvance(m_text) + 10);
    update();
}

void DownloadProgressControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        setProgress(m_progress);
}

void DownloadProgressControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(CWColor::of(CWColor::Name::line, this), 1));
    p.setBrush(CWColor::withOpacity(CWColor::of(CWColor::Name::raised, this), 0.84));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    const double c = std::clamp(std::isfinite(m_progress) ? m_progress : 0.0, 0.0, 1.0);
    const QRectF ring(5 + 1.2, height() / 2.0 - 12 + 1.2, 24 - 2.4, 24 - 2.4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(CWColor::of(CWColor::Name::line, this), 2));
    p.drawEllipse(ring);
    p.setPen(QPen(CWColor::of(CWColor::Name::marigold, this), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, 90 * 16, -int(std::max(c, 0.025) * 360 * 16));
    const QRectF symbol(ring.center() - QPointF(4.5, 4.5), QSizeF(9, 9));
    CWIcon::paint(p, symbol, m_progress >= 0.92 ? QStringLiteral("waveform") : QStringLiteral("arrow.down"),
                  CWColor::of(CWColor::Name::ink, this));
    p.setPen(CWColor::of(CWColor::Name::muted, this));
    p.drawText(QRectF(5 + 24 + 8, 0, width() - 47, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

DownloadsChip::DownloadsChip(QWidget *parent)
    : QWidget(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleChip);
        return true;
    }();
    Q_UNUSED(accessible);
    setFont(CWFont::font(11, QFont::DemiBold));
    const int textWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("In Downloads"));
    setFixedSize(10 + 12 + 5 + textWidth + 10, kControlHeight);
}

void DownloadsChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(CWColor::of(CWColor::Name::line, this), 1));
    p.setBrush(CWColor::of(CWColor::Name::raised, this));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const QColor ink = CWColor::of(CWColor::Name::ink, this);
    CWIcon::paint(p, QRectF(10, height() / 2.0 - 6, 12, 12), QStringLiteral("folder"), ink);
    p.setPen(ink);
    p.drawText(QRectF(27, 0, width() - 37, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("In Downloads"));
}
