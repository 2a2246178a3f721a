#pragma once

#include <QWidget>

// A preparation's progress as the DJ reads it: the stage (or "Saving MP3"),
// the whole percent, and a thin bar. One accessibility element: the label,
// and "<n> percent downloaded" as its value (the accessible description).
class AudioDownloadProgressView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioDownloadProgressView)

public:
    explicit AudioDownloadProgressView(double progress = 0, bool saving = false, QWidget *parent = nullptr);

    void setProgress(double progress, bool saving = false);
    double progress() const { return m_progress; }
    bool isSaving() const { return m_saving; }

    QString labelText() const;
    QString percentText() const;         // e.g. "54%"
    QString accessibleValueText() const; // e.g. "54 percent downloaded"
    double barFill() const;              // 0…1

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int percent() const;

    double m_progress = 0;
    bool m_saving = false;
};
