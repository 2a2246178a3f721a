#pragma once

#include <QString>
#include <QWidget>

#include "DesignSystem/Components/CWThemed.h"

class CWLabel;
class QLabel;

// What a screen shows in place of an empty list: a symbol, a title and a
// message, centred in all the space it gets. Texts are shown as given.
class CWEmptyState final : public CWThemed<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWEmptyState)

public:
    CWEmptyState(const QString &systemImage, const QString &title, const QString &message, QWidget *parent = nullptr);

    void setSystemImage(const QString &systemImage);
    void setTitle(const QString &title);

    QString systemImage() const { return m_systemImage; }
    QString title() const;
    QString message() const;

protected:
    void applyColors() override;

private:
    QString m_systemImage;
    QLabel *m_symbol = nullptr;
    CWLabel *m_title = nullptr;
    CWLabel *m_message = nullptr;
};
