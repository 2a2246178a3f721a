#pragma once

#include <optional>

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "DesignSystem/Colors.h"

// A widget whose colours come from the palette and stay current. Colours that
// do not follow the window's Qt palette by themselves (a role set on a child,
// a tinted pixmap) are set in `applyColors`, which runs whenever what the
// widget resolves to may have changed: when it is shown, when its palette
// changes (the window's appearance did) and when it moves to another parent.
// With `setBaseColor` the widget also fills itself with that palette colour.
//
// Subclasses call `applyColors` once at the end of their constructor: a base
// cannot reach the override while it is being built.
template <class Base = QWidget>
class CWThemed : public Base {
public:
    using Base::Base;

protected:
    virtual void applyColors() {}

    // Gives the widget its own text colour, `name` as its window draws it. A
    // role set on a widget outlives the window's palette changes, so this
    // belongs in `applyColors`. Inside a button a label draws in the button's
    // text role, hence both.
    void setTextColor(CWColor::Name name)
    {
        QPalette palette = this->palette();
        const QColor color = CWColor::of(name, this);
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(this->foregroundRole(), color);
        this->setPalette(palette);
    }

    // For a widget whose colours are in a style sheet, called from `applyColors`
    // with the sheet in the current colours. The sheet fixes the widget's
    // palette, so no palette change reaches it: its window's palette changes
    // call `applyColors` instead. Setting a sheet repolishes, which changes the
    // palette once more, so only a changed sheet is set.
    void setThemedStyleSheet(const QString &sheet)
    {
        m_followsWindow = true;
        watchWindow();
        if (sheet != this->styleSheet())
            this->setStyleSheet(sheet);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_watchedWindow && event->type() == QEvent::PaletteChange)
            applyColors();
        return Base::eventFilter(watched, event);
    }

    void setBaseColor(std::optional<CWColor::Name> name)
    {
        m_base = name;
        this->update();
    }

    void paintEvent(QPaintEvent *event) override
    {
        if (m_base) {
            QPainter painter(this);
            painter.fillRect(this->rect(), CWColor::of(*m_base, this));
        }
        Base::paintEvent(event);
    }

    void changeEvent(QEvent *event) override
    {
        Base::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
            applyColors();
        if (event->type() == QEvent::ParentChange)
            watchWindow();
    }

    void showEvent(QShowEvent *event) override
    {
        Base::showEvent(event);
        watchWindow();
        applyColors();
    }

private:
    void watchWindow()
    {
        QWidget *window = this->window();
        if (!m_followsWindow || window == this || window == m_watchedWindow)
            return;
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        window->installEventFilter(this);
    }

    std::optional<CWColor::Name> m_base;
    bool m_followsWindow = false;
    QPointer<QWidget> m_watchedWindow;
};
