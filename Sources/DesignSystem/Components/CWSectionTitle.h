#pragma once

#include <optional>

#include <QString>
#include <QWidget>

// A section heading: the title, an optional count in the accent colour, and an
// optional detail at the trailing edge, all on one baseline. Texts are shown
// as given.
class CWSectionTitle final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWSectionTitle)

public:
    explicit CWSectionTitle(const QString &title, std::optional<qint64> count = std::nullopt,
                            std::optional<QString> detail = std::nullopt, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setCount(std::optional<qint64> count);
    void setDetail(std::optional<QString> detail);

    QString title() const { return m_title; }
    std::optional<qint64> count() const { return m_count; }
    std::optional<QString> detail() const { return m_detail; }
    // The count as shown: decimal digits, no grouping.
    QString countText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    std::optional<qint64> m_count;
    std::optional<QString> m_detail;
};
