#pragma once

#include <functional>

#include <QString>
#include <QTimer>
#include <QWidget>

// The audio-state controls a request row shows in its trailing place, one at
// a time: a spinner for work without a measure, the download ring, and the
// "In Downloads" chip that a drag surface covers.
//
// Owner: their row. Thread: GUI only.

// A small indeterminate spinner that turns only while shown.
class QueueRowSpinner final : public QWidget {
public:
    explicit QueueRowSpinner(const QString &accessibleName, QWidget *parent);

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

// The ring chip of a running preparation: the ring fills with the fraction, the
// text names the stage and the percent.
class DownloadProgressControl final : public QWidget {
public:
    explicit DownloadProgressControl(QWidget *parent);

    void setProgress(double progress);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    double m_progress = 0;
    QString m_text;
};

// The "In Downloads" capsule; a drag surface lies over it. For accessibility it
// is one button (the surface is not offered) whose press does what a click does.
class DownloadsChip final : public QWidget {
public:
    explicit DownloadsChip(QWidget *parent);

    std::function<void()> onActivate;

protected:
    void paintEvent(QPaintEvent *) override;
};
