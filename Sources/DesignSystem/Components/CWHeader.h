#pragma once

#include <QString>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;

// The title block across the top of a screen or a sheet: a title over a
// caption, the screen's own controls before and after it. An empty caption
// takes no room.
// Owner: the screen it heads. Thread: GUI.
class CWHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWHeader)

public:
    enum class Style {
        bar,   // the home's fixed-height bar, titles centred
        sheet, // a sheet's padded heading, titles and controls at the top
        band,  // a sheet's fixed-height heading, sheet titles centred in it
        named, // a sheet about one thing: its name over a small line, the content right under it
    };

    CWHeader(Style style, const QString &title, const QString &caption, QWidget *parent = nullptr);
    // A heading whose title is the caller's label: a guest's text elided, say.
    // The title takes the width the controls leave.
    CWHeader(Style style, QLabel *title, const QString &caption, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    void setCaption(const QString &caption);
    // A control before the titles, in the order added.
    void addLeading(QWidget *widget);
    // A control after the titles, right-aligned, in the order added.
    void addTrailing(QWidget *widget, Qt::Alignment alignment = {});

private:
    QHBoxLayout *m_row;
    QLabel *m_title;
    QLabel *m_caption;
    int m_leadingCount = 0;
};
