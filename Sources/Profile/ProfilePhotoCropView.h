#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include "DesignSystem/Components/CWThemed.h"

class CWButton;
class QAbstractButton;
class QLabel;
class QSlider;
class QVariantAnimation;

// The crop sheet: the DJ drags an imported photo inside a round viewport and zooms
// it (1–3×); "Use photo" writes exactly the square the viewport shows as a new
// 512 by 512 photo file and reports its name. The photo always covers the whole
// viewport square: drags stop at its edges and zooming out pulls it back in.
//
// The sheet never closes itself: its presenter closes it in both callbacks. The
// save runs synchronously in the button's action; after a success the sheet stays
// in its saving state until the presenter removes it.
class ProfilePhotoCropView final : public CWThemed<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfilePhotoCropView)

public:
    static constexpr qreal kDefaultViewportSide = 280;
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 3;

    ProfilePhotoCropView(const QImage &image, std::function<void()> onCancel,
                         std::function<void(const QString &filename)> onComplete,
                         qreal viewportSide = kDefaultViewportSide, QWidget *parent = nullptr);
    ~ProfilePhotoCropView() override;

    // `offset` (viewport points, x right, y down) limited so that the image, shown
    // at `zoom`, still covers the viewport square.
    static QPointF constrained(QPointF offset, double zoom, QSizeF imageSize, qreal viewportSide);
    QPointF constrained(QPointF offset, double zoom) const;
    // Points of the viewport per image pixel at `zoom` (below 1 counts as 1).
    double displayScale(double zoom) const;

    double zoom() const { return m_zoom; }
    // Clamped to 1–3; the committed offset is limited again for the new zoom.
    void setZoom(double zoom);
    // The committed drag offset.
    QPointF offset() const { return m_offset; }
    // The translation of the drag in progress.
    QPointF dragTranslation() const { return m_dragTranslation; }
    // Where the image is drawn now: the committed offset plus the drag, limited.
    QPointF displayedOffset() const;

    // A drag inside the circle: its translation so far, and its end.
    void updateDrag(QPointF translation);
    void endDrag(QPointF translation);

    // Back to zoom 1 and the centred position, animated over 0.24 s whatever the
    // motion setting.
    void reset();
    // Renders and stores the framing; reports the file name or shows the failure.
    void save();
    void cancel();

    bool isSaving() const { return m_saving; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QWidget *cropViewport() const;
    const QImage &image() const { return m_image; }

Q_SIGNALS:
    void framingChanged();

protected:
    void applyColors() override;

private:
    class Viewport;
    friend class Viewport;

    void setFraming(double zoom, QPointF offset);
    void syncSlider();
    void syncSaveState();

    QImage m_image;
    // The image reduced to what the viewport can show at the largest zoom.
    QImage m_displayImage;
    std::function<void()> m_onCancel;
    std::function<void(const QString &)> m_onComplete;
    qreal m_viewportSide;

    double m_zoom = 1;
    QPointF m_offset;
    QPointF m_dragTranslation;
    std::optional<QString> m_errorMessage;
    bool m_saving = false;

    Viewport *m_viewport;
    QSlider *m_slider;
    QLabel *m_zoomOutIcon;
    QLabel *m_zoomInIcon;
    QAbstractButton *m_resetButton;
    QLabel *m_errorLabel;
    CWButton *m_cancelButton;
    CWButton *m_saveButton;
    QVariantAnimation *m_resetAnimation;
};
