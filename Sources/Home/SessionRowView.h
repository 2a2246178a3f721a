#pragma once

#include <functional>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QWidget>

#include "Models/AccountModels.h"

class CWButton;
class QLabel;
class QVariantAnimation;

// One event in the home's lists: icon tile, name, guest code, creation date and
// status, and the main action (the console while live, the summary afterwards).
// While under the pointer or holding the keyboard focus it also offers the table
// cards and the summary. Liveness is read
// from the clock whenever the row is drawn and again when the main action runs.
class SessionRowView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionRowView)

public:
    using Clock = std::function<QDateTime()>;

    SessionRowView(SessionSummary session, Clock clock, std::function<void()> onOpenConsole,
                   std::function<void()> onSummary, std::function<void()> onTableCards, QWidget *parent = nullptr);
    ~SessionRowView() override;

    const SessionSummary &session() const { return m_session; }
    bool isHovering() const { return m_hovering; }
    // Under the pointer or holding the focus: the icon buttons show.
    bool isOffering() const { return m_hovering || m_focusWithin; }
    // The highlight drawn now, 0 … 1, on its way to the hover state.
    qreal hoverProgress() const { return m_hoverProgress; }
    bool isAnimatingHover() const;
    // What the row shows now; updated on each paint.
    bool showsLive() const { return m_shownLive; }

    // The creation date in the locale's abbreviated form (e.g. "Jun 14, 2025");
    // empty for an unreadable date.
    static QString dateLabel(const SessionSummary &session, const QLocale &locale = QLocale());
    static QString abbreviatedDate(QDate date, const QLocale &locale);

    // Runs the main action for the event's state at this moment.
    void runPrimaryAction();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isLiveNow() const;
    void applyLiveness(bool live);
    void setHovering(bool hovering);
    void setFocusWithin(bool focusWithin);
    void updateOffering();

    SessionSummary m_session;
    Clock m_clock;
    std::function<void()> m_onOpenConsole;
    std::function<void()> m_onSummary;
    std::function<void()> m_onTableCards;
    bool m_hovering = false;
    bool m_focusWithin = false;
    QMetaObject::Connection m_focusWatch;
    bool m_offering = false;
    // The pointer's leave came as a sheet blocked the window, not from the pointer
    // moving; m_justLeft tells the two apart within the leave's own turn.
    bool m_leftForSheet = false;
    bool m_justLeft = false;
    qreal m_hoverProgress = 0;
    QVariantAnimation *m_hoverAnimation;
    bool m_shownLive = false;
    QLabel *m_status;
    CWButton *m_tableCards;
    CWButton *m_summary;
    CWButton *m_primaryLive;
    CWButton *m_primaryPast;
};
