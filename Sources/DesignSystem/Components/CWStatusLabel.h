#pragma once

#include <QString>
#include <QWidget>

// A capsule label: a symbol and a short title, plain or prominent (accent
// colours). Always 24 pixels high; as wide as its content.
class CWStatusLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWStatusLabel)

public:
    CWStatusLabel(const QString &title, const QString &systemImage, bool isProminent, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSystemImage(const QString &systemImage);

    QString title() const { return m_title; }
    QString systemImage() const { return m_systemImage; }
    bool isProminent() const { return m_prominent; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_systemImage;
    bool m_prominent = false;
};
