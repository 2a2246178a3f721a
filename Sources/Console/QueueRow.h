#pragma once

#include <QWidget>

#include "Console/QueueAudioControl.h"
#include "Console/QueueRowHost.h"
#include "Models/ConsoleModels.h"

class CWArtwork;
class CWButton;
class CWElidedLabel;
class CWSymbol;
class DownloadProgressControl;
class DownloadsChip;
class MixerFileDragSource;
class QLabel;
class QVariantAnimation;
class QueueRowSpinner;

// One request row; bound to a card and the queue's state for it each time it
// is placed. It keeps nothing of its own besides what it shows; its controls'
// actions go to the host.
//
// Owner: the row list. Thread: GUI only. The host outlives it.
class QueueRow final : public QWidget {
public:
    static constexpr int kHeight = 76;

    QueueRow(QueueRowHost *host, QWidget *parent);

    const QueueCard &card() const { return m_card; }
    void bind(const QueueCard &card, const QueueRowHost::RowState &state);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVariantAnimation *highlightAnimation(qreal *amount);
    static void moveHighlight(QVariantAnimation *animation, qreal &amount, bool on, bool smoothly);
    void showControl(const QueueAudioControl &control);

    QueueRowHost *m_host;
    QueueCard m_card;
    bool m_selected = false;
    bool m_hovering = false;
    qreal m_selectAmount = 0; // 0 to 1, animated towards m_selected
    qreal m_hoverAmount = 0;
    QVariantAnimation *m_selectAnimation;
    QVariantAnimation *m_hoverAnimation;
    CWArtwork *m_artwork;
    CWElidedLabel *m_title;
    CWSymbol *m_pin;
    CWSymbol *m_wave;
    CWElidedLabel *m_artist;
    QLabel *m_count;
    CWElidedLabel *m_tables;
    CWButton *m_preview;
    CWButton *m_mark;
    QueueRowSpinner *m_marking;
    QueueRowSpinner *m_saving;
    DownloadProgressControl *m_progress;
    CWButton *m_retry;
    DownloadsChip *m_chip;
    CWButton *m_save;
    MixerFileDragSource *m_chipDrag;
    MixerFileDragSource *m_saveDrag;
};
