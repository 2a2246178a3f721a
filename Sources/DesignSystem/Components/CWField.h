#pragma once

#include <QString>
#include <QWidget>

#include "DesignSystem/Components/CWThemed.h"

class QLineEdit;
class QVariantAnimation;

// The application's single-line text field: a recessed rounded panel whose
// hairline outline brightens while the field has keyboard focus. The text
// belongs to the caller: every edit is reported through `textChanged` as
// typed. What Return does is up to the screen (`returnPressed`).
class CWField final : public CWThemed<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWField)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)

public:
    CWField(const QString &placeholder, bool isSecure, qreal minHeight, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    QString placeholder() const;

    bool isSecure() const { return m_secure; }
    // Switching keeps the text.
    void setSecure(bool secure);

    qreal minHeight() const { return m_minHeight; }
    void setMinHeight(qreal minHeight);

    // Left and right padding for a field at least `minHeight` tall: the tall
    // sign-in fields get more room than the compact ones.
    static int horizontalPadding(qreal minHeight);

    // The editor, for screens that need more of it (validators, selection).
    QLineEdit *lineEdit() const { return m_edit; }

    // Gives a frameless editor the field's colours as `source`'s window draws
    // them: text only, on whatever panel holds it.
    static void applyEditorColors(QLineEdit *edit, const QWidget *source);

    // 0 at rest … 1 focused, following the outline's animation.
    qreal focusProgress() const { return m_focusProgress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);
    void returnPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void applyColors() override;

private:
    void applyMetrics();

    QLineEdit *m_edit = nullptr;
    QVariantAnimation *m_focusAnimation = nullptr;
    bool m_secure = false;
    qreal m_minHeight = 34;
    qreal m_focusProgress = 0;
};
