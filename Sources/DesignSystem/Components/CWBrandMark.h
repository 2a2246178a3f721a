#pragma once

#include <QWidget>

// The application's icon in a square of `size` pixels, smoothly scaled. When
// the application has no icon yet, a marigold note tile stands in.
class CWBrandMark final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWBrandMark)

public:
    explicit CWBrandMark(int size, QWidget *parent = nullptr);

    int markSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
};
