/*
 * Lets the user frame a photo behind a round viewport and hands that framing to the photo store.
 * The committed state is a zoom and an offset from the centre in viewport units; a running drag is
 * a separate translation, added for display and merged in on release. The slider, the end of a
 * drag and the reset animation go through setFraming, which limits the offset so the photo keeps
 * covering the viewport, then updates slider, picture and listeners. Saving passes on the
 * committed framing with the full image, then either calls the completion callback or shows the
 * error and allows another try.
 */
#include "Profile/ProfilePhotoCropView.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWHeader.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Motion.h"
#include "Profile/AvatarPhotoStore.h"

namespace {

constexpr QSize kSheetSize(480, 500);
// The viewport, the zoom row and a message only just fit the sheet's height, so the
// centre's padding is kept small; a long message makes the sheet taller.
constexpr int kCentrePaddingTop = 12;
constexpr int kCentrePaddingBottom = 10;
constexpr int kViewportSpacing = 16;
constexpr int kMessageSpacing = 8;
constexpr int kFooterHeight = 62;
constexpr int kSidePadding = 32;
// Both directions of the zoom mapping use this count, so one step is a thousandth of the zoom
// range.
constexpr int kSliderSteps = 1000;
// The display copy only needs the detail of the largest zoom on a double-density screen.
constexpr double kDisplayDensity = 2;

double effectiveZoom(double zoom)
{
    // The argument order matters: std::max returns its first argument when the comparison with NaN
    // is false, so swapping the two would let NaN through.
    return std::max(1.0, zoom); // NaN counts as 1 too
}

double limitOrZero(double value)
{
    // Rounding can leave a side that just fits slightly below 0, and an infinite size gives no
    // usable limit; both end as 0, which means no movement along that axis.
    return std::isfinite(value) ? std::max(0.0, value) : 0.0;
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

// The round viewport: draws the photo at the current framing and turns presses
// inside the circle into drags.
class ProfilePhotoCropView::Viewport final : public QWidget {
public:
    explicit Viewport(ProfilePhotoCropView *sheet)
        : QWidget(sheet)
        , m_sheet(sheet)
    {
        // Rounded up so that a fractional side still fits inside the widget's whole pixels.
        const int side = int(std::ceil(sheet->m_viewportSide));
        setFixedSize(side, side);
        setObjectName(QStringLiteral("cropViewport"));
        setAccessibleName(tr("Profile photo crop"));
        setAccessibleDescription(tr("Drag the image to choose the visible area"));
        setCursor(Qt::OpenHandCursor);
        // The effect follows the painted pixels, so the shadow is round although the widget is
        // square.
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 77));
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 12);
        setGraphicsEffect(shadow);
    }

    // The widget's corners lie outside the circle, so a press there starts no drag.
    bool insideCircle(QPointF point) const
    {
        const QPointF centre = QRectF(rect()).center();
        const qreal radius = m_sheet->m_viewportSide / 2;
        return std::hypot(point.x() - centre.x(), point.y() - centre.y()) <= radius;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal side = m_sheet->m_viewportSide;
        const QRectF circle(0, 0, side, side);
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

        // The saved state is what removes the clip again before the last outline is drawn.
        painter.save();
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        // Shows through where the photo is transparent.
        painter.fillRect(circle, CWColor::of(CWColor::Name::sunken, this));

        const double scale = m_sheet->displayScale(m_sheet->m_zoom);
        // The size comes from the full image and not from the display copy, so the framing on
        // screen matches the one that is saved whatever resolution the copy has. drawImage
        // stretches the copy into this rectangle.
        const QSizeF shown = QSizeF(m_sheet->m_image.size()) * scale;
        const QPointF centre = circle.center() + m_sheet->displayedOffset();
        const QRectF target(centre - QPointF(shown.width() / 2, shown.height() / 2), shown);
        painter.drawImage(target, m_sheet->m_displayImage);

        painter.setPen(QPen(withAlpha(Qt::white, 0.78), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(withAlpha(CWColor::of(CWColor::Name::marigold, this), 0.48), 1));
        painter.drawEllipse(circle.adjusted(7.5, 7.5, -7.5, -7.5));
        painter.restore();

        painter.setPen(QPen(CWColor::of(CWColor::Name::line, this), 1));
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // An ignored press goes on to the parent widget, and with no drag started the later moves
        // and the release do nothing here.
        if (event->button() != Qt::LeftButton || !insideCircle(event->position())) {
            event->ignore();
            return;
        }
        m_dragStart = event->position();
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
        // A zero translation starts the drag from the committed offset and tells listeners before
        // the first move.
        m_sheet->updateDrag(QPointF());
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // The translation is the whole way from the press point, not the step since the last move.
        // With a limit of 50, dragging from 0 to 80 shows 50, and moving back to 60 still shows
        // 50.
        if (m_dragging)
            m_sheet->updateDrag(event->position() - m_dragStart);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_dragging || event->button() != Qt::LeftButton)
            return;
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        m_sheet->endDrag(event->position() - m_dragStart);
    }

private:
    // Kept apart from the parent pointer, because adding this widget to the centre's layout gives
    // it another parent.
    ProfilePhotoCropView *m_sheet;
    QPointF m_dragStart;
    bool m_dragging = false;
};

ProfilePhotoCropView::ProfilePhotoCropView(const QImage &image, std::function<void()> onCancel,
                                           std::function<void(const QString &)> onComplete, qreal viewportSide,
                                           QWidget *parent)
    : CWThemed(parent)
    , m_image(image)
    , m_onCancel(std::move(onCancel))
    , m_onComplete(std::move(onComplete))
    , m_viewportSide(viewportSide)
    , m_resetAnimation(new QVariantAnimation(this))
{
    setFixedWidth(kSheetSize.width());
    // Just the minimum is set for the height, so a long error message can make the sheet taller.
    setMinimumHeight(kSheetSize.height());

    const int displaySide = int(std::ceil(viewportSide * kMaxZoom * kDisplayDensity));
    // Expanding makes the shorter side equal to displaySide: with 2000, a photo of 6000 × 4000
    // gives 3000 × 2000.
    const QSize shorterSideLimited = image.size().scaled(displaySide, displaySide, Qt::KeepAspectRatioByExpanding);
    // The copy is made only when it is smaller than the photo; a small photo is used as it is,
    // since enlarging adds no detail. The target size already has the photo's proportions, so the
    // aspect ratio need not be enforced again.
    m_displayImage = !image.isNull() && shorterSideLimited.width() < image.width()
                         ? image.scaled(shorterSideLimited, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         : image;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new CWHeader(CWHeader::Style::band, tr("Crop profile photo"),
                                tr("Drag to reposition, then zoom if you need to."), this);
    auto *dismiss = new CWDismissButton(header);
    connect(dismiss, &QAbstractButton::clicked, this, &ProfilePhotoCropView::cancel);
    header->addTrailing(dismiss);
    layout->addWidget(header);
    layout->addWidget(new CWDivider(this));

    auto *centre = new QWidget(this);
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, kCentrePaddingTop, 0, kCentrePaddingBottom);
    centreLayout->setSpacing(kViewportSpacing);
    centreLayout->addStretch();
    // The viewport reads m_viewportSide in its constructor, so that member has to be set before
    // this point.
    m_viewport = new Viewport(this);
    centreLayout->addWidget(m_viewport, 0, Qt::AlignHCenter);

    auto *controls = new QVBoxLayout;
    controls->setSpacing(kMessageSpacing);
    auto *zoomRow = new QWidget(centre);
    zoomRow->setFixedWidth(int(viewportSide));
    auto *zoomLayout = new QHBoxLayout(zoomRow);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    zoomLayout->setSpacing(12);
    m_zoomOutIcon = new QLabel(zoomRow);
    m_zoomInIcon = new QLabel(zoomRow);
    m_slider = new QSlider(Qt::Horizontal, zoomRow);
    m_slider->setRange(0, kSliderSteps);
    m_slider->setAccessibleName(tr("Zoom"));
    // The zoom bounds are doubles, so the product is a double before the division and no step is
    // lost to integer division. Position 500 gives the zoom halfway between the bounds.
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { setZoom(kMinZoom + (kMaxZoom - kMinZoom) * value / kSliderSteps); });
    auto *resetButton = new QToolButton(zoomRow);
    resetButton->setText(tr("Reset"));
    resetButton->setAutoRaise(true);
    resetButton->setFont(CWFont::font(11, QFont::DemiBold));
    resetButton->setCursor(Qt::PointingHandCursor);
    connect(resetButton, &QAbstractButton::clicked, this, &ProfilePhotoCropView::reset);
    m_resetButton = resetButton;
    zoomLayout->addWidget(m_zoomOutIcon);
    zoomLayout->addWidget(m_slider, 1);
    zoomLayout->addWidget(m_zoomInIcon);
    zoomLayout->addWidget(m_resetButton);
    controls->addWidget(zoomRow, 0, Qt::AlignHCenter);

    m_errorLabel = new CWLabel(QString(), 11, QFont::Normal, CWColor::Name::marigold, centre);
    m_errorLabel->setFixedWidth(int(viewportSide));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Hidden until syncSaveState has a message to show, so the empty label takes no room in the
    // layout.
    m_errorLabel->hide();
    controls->addWidget(m_errorLabel, 0, Qt::AlignHCenter);
    centreLayout->addLayout(controls);
    centreLayout->addStretch();
    layout->addWidget(centre, 1);
    layout->addWidget(new CWDivider(this));

    auto *footer = new QWidget(this);
    footer->setFixedHeight(kFooterHeight);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    footerLayout->addWidget(
        new CWLabel(tr("Your photo stays on this computer."), 11, QFont::Normal, CWColor::Name::faint, footer));
    footerLayout->addStretch();
    m_cancelButton = new CWButton(ButtonStyle::secondary, tr("Cancel"), footer);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &ProfilePhotoCropView::cancel);
    m_saveButton = new CWButton(ButtonStyle::primary, tr("Use photo"), footer);
    connect(m_saveButton, &QAbstractButton::clicked, this, &ProfilePhotoCropView::save);
    footerLayout->addWidget(m_cancelButton);
    footerLayout->addWidget(m_saveButton);
    layout->addWidget(footer);

    m_resetAnimation->setDuration(CWMotion::kCropResetMs);
    m_resetAnimation->setEasingCurve(CWMotion::standardCurve());
    // The animation carries a bare progress from 0 to 1; reset() connects the handlers that turn
    // it into a framing, so one animation serves different starting points.
    m_resetAnimation->setStartValue(0.0);
    m_resetAnimation->setEndValue(1.0);

    setBaseColor(CWColor::Name::base);
    // Has to come after the widgets are built, since it writes to the icons, the slider and the
    // reset button.
    applyColors();
    syncSlider();
}

ProfilePhotoCropView::~ProfilePhotoCropView() = default;

// Limits an offset so that no gap opens between the photo and the viewport's edge. The photo is
// first scaled to cover the square, then zoomed, and may move by half of what sticks out on each
// axis. A photo of 400 × 200 in a viewport of 100 has scale 0.5 at zoom 1 and shows as 200 × 100,
// so x may reach 50 either way and y stays 0. At zoom 2 it shows as 400 × 200, and the limits
// become 150 and 50.
QPointF ProfilePhotoCropView::constrained(QPointF offset, double zoom, QSizeF imageSize, qreal viewportSide)
{
    const double width = imageSize.width();
    const double height = imageSize.height();
    // The negated comparisons also catch NaN, which a plain test for <= 0 would let pass. An empty
    // image ends here with a centred offset.
    if (!(width > 0) || !(height > 0) || !(viewportSide > 0))
        return QPointF();
    const double scale = std::max(viewportSide / width, viewportSide / height) * effectiveZoom(zoom);
    const double limitX = limitOrZero((width * scale - viewportSide) / 2);
    const double limitY = limitOrZero((height * scale - viewportSide) / 2);
    // A coordinate that is not finite counts as centred, so it cannot spread into the stored
    // offset.
    const double x = std::isfinite(offset.x()) ? offset.x() : 0;
    const double y = std::isfinite(offset.y()) ? offset.y() : 0;
    return QPointF(std::min(limitX, std::max(x, -limitX)), std::min(limitY, std::max(y, -limitY)));
}

QPointF ProfilePhotoCropView::constrained(QPointF offset, double zoom) const
{
    return constrained(offset, zoom, m_image.size(), m_viewportSide);
}

double ProfilePhotoCropView::displayScale(double zoom) const
{
    // A null image has width and height 0, and the division below would have no meaningful result.
    if (m_image.isNull())
        return 1;
    // Has to stay the same formula as in constrained(); if the two differed, the limits would no
    // longer fit the photo as drawn.
    return std::max(m_viewportSide / m_image.width(), m_viewportSide / m_image.height()) * effectiveZoom(zoom);
}

void ProfilePhotoCropView::setZoom(double zoom)
{
    // std::clamp would hand NaN back unchanged, so values that are not finite are sorted out first
    // and become the minimum zoom.
    const double clamped = std::isfinite(zoom) ? std::clamp(zoom, kMinZoom, kMaxZoom) : kMinZoom;
    setFraming(clamped, m_offset);
}

QPointF ProfilePhotoCropView::displayedOffset() const
{
    // The sum is limited, not the drag alone: with the offset at 40, a limit of 50 and a drag of
    // 30, the photo shows at 50.
    return constrained(m_offset + m_dragTranslation, m_zoom);
}

void ProfilePhotoCropView::updateDrag(QPointF translation)
{
    // The committed offset stays untouched until the release; a save made during a drag would use
    // the framing from before it.
    m_dragTranslation = translation;
    m_viewport->update();
    Q_EMIT framingChanged();
}

void ProfilePhotoCropView::endDrag(QPointF translation)
{
    // The translation is cleared before setFraming emits its signal. Listeners that ask for the
    // displayed offset would otherwise get the drag counted twice.
    const QPointF committed = constrained(m_offset + translation, m_zoom);
    m_dragTranslation = QPointF();
    setFraming(m_zoom, committed);
}

void ProfilePhotoCropView::reset()
{
    m_resetAnimation->stop();
    // The animation object is reused, and without this each reset would add another pair of
    // handlers still working from an older start.
    m_resetAnimation->disconnect(this);
    // The start is copied, because setFraming changes both members at each step and the
    // interpolation would otherwise run on its own results.
    const double startZoom = m_zoom;
    const QPointF startOffset = m_offset;
    connect(m_resetAnimation, &QVariantAnimation::valueChanged, this,
            [this, startZoom, startOffset](const QVariant &v) {
                const double progress = v.toDouble();
                // At progress 0.5 the zoom is halfway to the minimum and an offset of (40, 0)
                // becomes (20, 0). setFraming still limits it to what the smaller zoom allows.
                setFraming(startZoom + (kMinZoom - startZoom) * progress, startOffset * (1 - progress));
            });
    connect(m_resetAnimation, &QVariantAnimation::finished, this, [this] { setFraming(kMinZoom, QPointF()); });
    m_resetAnimation->start();
}

void ProfilePhotoCropView::save()
{
    // Stops a second save while one is under way. The flag is cleared on failure alone, so after a
    // success the sheet does not save again.
    if (m_saving)
        return;
    m_saving = true;
    m_errorMessage.reset();
    syncSaveState();

    // The viewport's side goes along because the offset is measured in its units and means nothing
    // without it. The full image is passed, not the reduced display copy.
    const AvatarPhotoStore::Result<QString> saved =
        AvatarPhotoStore::saveCroppedImage(m_image, m_zoom, m_offset, m_viewportSide);
    if (!saved.ok()) {
        m_errorMessage = saved.error().description;
        // Cleared before the sync, which then enables the button again and shows the message.
        m_saving = false;
        syncSaveState();
        return;
    }
    // The presenter may remove the sheet from inside the callback.
    if (m_onComplete)
        m_onComplete(saved.value());
}

void ProfilePhotoCropView::cancel()
{
    // Calling an empty std::function would throw.
    if (m_onCancel)
        m_onCancel();
}

QWidget *ProfilePhotoCropView::cropViewport() const
{
    return m_viewport;
}

// The zoom is taken as already in range: setZoom clamps it, endDrag passes the current one, and
// reset moves from the current one to the minimum.
void ProfilePhotoCropView::setFraming(double zoom, QPointF offset)
{
    // Every zoom change limits the committed offset again, so zooming out pulls
    // the photo back inside the new limits.
    const QPointF limited = constrained(offset, zoom);
    // An unchanged framing causes no repaint and no signal, for example when a drag ends against a
    // limit it had already reached.
    if (zoom == m_zoom && limited == m_offset)
        return;
    // Both members are stored before the calls below, because the slider, the viewport and the
    // listeners read them back.
    m_zoom = zoom;
    m_offset = limited;
    syncSlider();
    m_viewport->update();
    Q_EMIT framingChanged();
}

void ProfilePhotoCropView::syncSlider()
{
    // Without the blocker, setValue would call setZoom with the zoom of the nearest step and
    // replace the exact one. A zoom 0.2504 of the way along sets the slider to 250 and would come
    // back as 0.25.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(int(std::lround((m_zoom - kMinZoom) / (kMaxZoom - kMinZoom) * kSliderSteps)));
}

void ProfilePhotoCropView::syncSaveState()
{
    m_saveButton->setText(m_saving ? tr("Saving…") : tr("Use photo"));
    m_saveButton->setEnabled(!m_saving);
    // The text is set before the height, which is measured from it.
    m_errorLabel->setText(m_errorMessage.value_or(QString()));
    // Its full wrapped height, so the sheet makes room for every line.
    // (An empty label has no height for a width: Qt answers -1.)
    m_errorLabel->setFixedHeight(qMax(0, m_errorLabel->heightForWidth(m_errorLabel->width())));
    m_errorLabel->setVisible(m_errorMessage.has_value());
}

void ProfilePhotoCropView::applyColors()
{
    // The icons are pixmaps with their colour painted in, so they are made again when colours are
    // applied, at the screen's pixel ratio to stay sharp.
    const qreal ratio = devicePixelRatioF();
    m_zoomOutIcon->setPixmap(
        CWIcon::pixmap(QStringLiteral("photo"), 13, CWColor::of(CWColor::Name::faint, this), ratio));
    m_zoomInIcon->setPixmap(
        CWIcon::pixmap(QStringLiteral("photo.fill"), 16, CWColor::of(CWColor::Name::muted, this), ratio));
    // A copy of the current palette with one role changed keeps the widget's other colours as they
    // are.
    QPalette resetPalette = m_resetButton->palette();
    resetPalette.setColor(QPalette::ButtonText, CWColor::of(CWColor::Name::muted, this));
    m_resetButton->setPalette(resetPalette);
    QPalette sliderPalette = m_slider->palette();
    sliderPalette.setColor(QPalette::Highlight, CWColor::of(CWColor::Name::marigold, this));
    m_slider->setPalette(sliderPalette);
}
