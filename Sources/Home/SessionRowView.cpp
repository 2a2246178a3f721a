/*
 * Draws one event as a row and runs its actions. Pointer and focus events set two flags,
 * m_hovering and m_focusWithin, and updateOffering() turns a change in their union into shown or
 * hidden icon buttons and a highlight animation. Liveness takes a separate path: paintEvent()
 * compares the clock with m_shownLive and lets applyLiveness() swap the two main buttons, while
 * runPrimaryAction() asks the clock again. Rows under one parent also affect each other, since a
 * row that gains the pointer takes the hover from its siblings.
 */
#include "Home/SessionRowView.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "DesignSystem/ButtonStyles.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Motion.h"

namespace {

using CWColor::Name;

constexpr int kMinHeight = 72;
constexpr int kTileSide = 42;
constexpr int kLeading = 14;
constexpr int kSpacing = 14;
constexpr int kMinFlexibleSpace = 12;
// Opacity of the highlight at full progress; halfway through the animation the fill is drawn at
// 0.36.
constexpr qreal kHoverFillOpacity = 0.72;
constexpr qreal kDividerStart = 68;

} // namespace

// An empty clock is replaced by the current UTC time, so m_clock can be called without a check.
// The three callbacks may be empty and are tested before each call.
SessionRowView::SessionRowView(SessionSummary session, Clock clock, std::function<void()> onOpenConsole,
                               std::function<void()> onSummary, std::function<void()> onTableCards, QWidget *parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_onOpenConsole(std::move(onOpenConsole))
    , m_onSummary(std::move(onSummary))
    , m_onTableCards(std::move(onTableCards))
{
    setMinimumHeight(kMinHeight);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);

    auto *name = new CWElidedLabel(1, this);
    name->setObjectName(QStringLiteral("eventName"));
    name->setFont(CWFont::font(17, QFont::DemiBold, CWFont::Design::serif));
    name->setColor(Name::ink);
    name->setFullText(m_session.eventName);
    // Ignored, so a long name does not widen the row; the label takes the width the layout has
    // left and elides the rest.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    const QFont small = CWFont::font(11);
    auto *codePrefix = new CWLabel(QString(), small, Name::faint, this);
    codePrefix->setText(tr("Code "));
    // Elided rather than pushing the row's button out of a narrow window: a code can be long.
    auto *code = new CWElidedLabel(1, this);
    code->setFont(CWFont::font(12, QFont::Medium, CWFont::Design::monospaced));
    code->setColor(Name::faint);
    code->setObjectName(QStringLiteral("code"));
    code->setFullText(m_session.code);
    auto *date = new CWLabel(QString(), small, Name::faint, this);
    date->setObjectName(QStringLiteral("date"));
    date->setText(dateLabel(m_session));
    m_status = new CWLabel(QString(), small, Name::faint, this);
    m_status->setObjectName(QStringLiteral("status"));

    auto *details = new QHBoxLayout;
    details->setSpacing(12);
    auto *codeGroup = new QHBoxLayout;
    codeGroup->setSpacing(0);
    codeGroup->addWidget(codePrefix);
    codeGroup->addWidget(code);
    details->addLayout(codeGroup);
    details->addWidget(date);
    details->addWidget(m_status);
    details->addStretch();

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(name);
    texts->addLayout(details);

    m_tableCards = new CWButton(ButtonStyle::icon, QString(), QStringLiteral("qrcode"), this);
    m_tableCards->setObjectName(QStringLiteral("tableCardsButton"));
    m_tableCards->setToolTip(tr("Table cards"));
    m_summary = new CWButton(ButtonStyle::icon, QString(), QStringLiteral("chart.bar.xaxis"), this);
    m_summary->setObjectName(QStringLiteral("summaryButton"));
    m_summary->setToolTip(tr("Summary"));
    connect(m_tableCards, &QAbstractButton::clicked, this, [this] {
        if (m_onTableCards)
            m_onTableCards();
    });
    connect(m_summary, &QAbstractButton::clicked, this, [this] {
        if (m_onSummary)
            m_onSummary();
    });
    // Two buttons stand in for one main action, each with its own style. They share an object name
    // because applyLiveness() shows just one at a time.
    m_primaryLive = new CWButton(ButtonStyle::primary, tr("Open console"), this);
    m_primaryLive->setObjectName(QStringLiteral("primaryAction"));
    m_primaryPast = new CWButton(ButtonStyle::secondary, tr("Summary"), this);
    m_primaryPast->setObjectName(QStringLiteral("primaryAction"));
    connect(m_primaryLive, &QAbstractButton::clicked, this, &SessionRowView::runPrimaryAction);
    connect(m_primaryPast, &QAbstractButton::clicked, this, &SessionRowView::runPrimaryAction);
    m_primaryLive->installEventFilter(this);
    m_primaryPast->installEventFilter(this);

    // The tile is painted in the leading margin.
    auto *row = new QHBoxLayout(this);
    // The left margin is 14 + 42 + 14 = 70, which puts the texts clear of the painted tile.
    row->setContentsMargins(kLeading + kTileSide + kSpacing, 10, kLeading, 10);
    row->setSpacing(kSpacing);
    row->addLayout(texts, 1);
    row->addSpacing(kMinFlexibleSpace);
    auto *icons = new QHBoxLayout;
    icons->setSpacing(2);
    icons->addWidget(m_tableCards);
    icons->addWidget(m_summary);
    row->addLayout(icons);
    row->addWidget(m_primaryLive);
    row->addWidget(m_primaryPast);

    m_tableCards->setVisible(false);
    m_summary->setVisible(false);
    // Comes after the status label and both main buttons are made, since it writes to all three.
    applyLiveness(isLiveNow());

    // The highlight follows the pointer on the standard curve, whatever the
    // reduced-motion setting.
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(CWMotion::kRowHighlightMs);
    m_hoverAnimation->setEasingCurve(CWMotion::standardCurve());
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverProgress = value.toReal();
        update();
    });
    // Listens to the whole application because focus moves between the row's children, not to the
    // row itself. A null `now`, when no widget has the focus, counts as outside.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { setFocusWithin(now && isAncestorOf(now)); });
}

SessionRowView::~SessionRowView()
{
    // Its buttons going move the focus, while the row is no longer one.
    disconnect(m_focusWatch);
}

QString SessionRowView::abbreviatedDate(QDate date, const QLocale &locale)
{
    // The locale's long date without the weekday, with the month abbreviated.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Takes the weekday with the commas and spaces next to it: "dddd, MMMM d, yyyy" becomes "MMMM
    // d, yyyy", and the month step below makes it "MMM d, yyyy". A single or double d, the day of
    // the month, is too short to match.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,\\s]*|[,\\s]*d{4}|d{3}[,\\s]*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

QString SessionRowView::dateLabel(const SessionSummary &session, const QLocale &locale)
{
    const std::optional<QDateTime> created = session.createdDate();
    if (!created)
        return {};
    // Converted to local time before the date is taken, so the day is the viewer's: 23:30 UTC on
    // June 14 reads as June 15 at UTC+2.
    return abbreviatedDate(created->toLocalTime().date(), locale);
}

bool SessionRowView::isLiveNow() const
{
    return m_session.isLive(m_clock());
}

// Records the state drawn by the tile and brings the status text and main button in line with it.
// Set m_shownLive through here, or the tile and the button would disagree.
void SessionRowView::applyLiveness(bool live)
{
    m_shownLive = live;
    m_status->setText(m_session.statusLabel(m_clock()));
    m_primaryLive->setVisible(live);
    m_primaryPast->setVisible(!live);
}

void SessionRowView::runPrimaryAction()
{
    // Asks the clock rather than m_shownLive, so an event that ended since the last paint leads to
    // the summary even if the console button was still showing.
    if (isLiveNow()) {
        if (m_onOpenConsole)
            m_onOpenConsole();
    } else if (m_onSummary) {
        m_onSummary();
    }
}

void SessionRowView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    if (hovering && parentWidget()) {
        // A row whose leave never came (see event()) gives way to the one the pointer is on.
        for (SessionRowView *row : parentWidget()->findChildren<SessionRowView *>(Qt::FindDirectChildrenOnly)) {
            // Siblings that are not hovered return at once, so this costs little for the others.
            if (row != this)
                row->setHovering(false);
        }
    }
    updateOffering();
}

void SessionRowView::setFocusWithin(bool focusWithin)
{
    if (focusWithin == m_focusWithin)
        return;
    m_focusWithin = focusWithin;
    updateOffering();
}

void SessionRowView::updateOffering()
{
    // m_offering holds the last applied union of the two flags. When the pointer leaves a row that
    // still has the focus, the union stays true and nothing restarts.
    if (isOffering() == m_offering)
        return;
    m_offering = isOffering();
    m_tableCards->setVisible(m_offering);
    m_summary->setVisible(m_offering);
    m_hoverAnimation->stop();
    // Starts from the progress drawn now, so a reversal midway does not jump: a pointer leaving at
    // 0.4 fades from 0.4 to 0.
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(m_offering ? 1.0 : 0.0);
    m_hoverAnimation->start();
    update();
}

bool SessionRowView::isAnimatingHover() const
{
    return m_hoverAnimation->state() == QAbstractAnimation::Running;
}

void SessionRowView::enterEvent(QEnterEvent *)
{
    m_leftForSheet = false;
    setHovering(true);
}

void SessionRowView::leaveEvent(QEvent *)
{
    m_leftForSheet = false;
    m_justLeft = true;
    // Cleared on a later pass of the event loop, so m_justLeft is still true for a WindowBlocked
    // event that arrives in the same turn as the leave, and false for a sheet opened afterwards.
    QTimer::singleShot(0, this, [this] { m_justLeft = false; });
    setHovering(false);
}

void SessionRowView::mouseMoveEvent(QMouseEvent *event)
{
    // The pointer moving on the row says where it is, enter or not.
    setHovering(true);
    QWidget::mouseMoveEvent(event);
}

bool SessionRowView::event(QEvent *event)
{
    // A sheet opening blocks the window, and Qt tells the row under the pointer it
    // was left; when the sheet closes, a Wayland compositor sends no enter to a
    // window the pointer never left. The row asks where the pointer is instead.
    if (event->type() == QEvent::WindowBlocked) {
        // A row the pointer was not on gets false here and will not ask for the pointer when the
        // window is unblocked.
        m_leftForSheet = m_justLeft;
    } else if (event->type() == QEvent::WindowUnblocked && std::exchange(m_leftForSheet, false)) {
        // The exchange above has already cleared the mark, so one block gives at most one check.
        // The position is tested because the pointer may have moved away while the sheet was open.
        if (rect().contains(mapFromGlobal(QCursor::pos())))
            setHovering(true);
    }
    return QWidget::event(event);
}

bool SessionRowView::eventFilter(QObject *watched, QEvent *event)
{
    // The icon buttons come before the main action but are hidden until the row
    // has the focus, so Tab from outside lands on the main action. It goes on to
    // the first of them instead, so Tab walks the row as Shift+Tab does.
    if (event->type() == QEvent::FocusIn && m_tableCards->isHidden()
        && static_cast<QFocusEvent *>(event)->reason() == Qt::TabFocusReason
        && (watched == m_primaryLive || watched == m_primaryPast)) {
        // Must come before setFocus(): it makes the icon buttons visible, and a hidden widget
        // cannot take the focus. Once they are visible the isHidden() test fails, so tabbing on
        // from the icons to the main action is not sent back.
        setFocusWithin(true);
        m_tableCards->setFocus(Qt::TabFocusReason);
    }
    // The event is passed on rather than swallowed, so the main button still handles its own
    // FocusIn.
    return QWidget::eventFilter(watched, event);
}

void SessionRowView::mouseDoubleClickEvent(QMouseEvent *)
{
    runPrimaryAction();
}

void SessionRowView::paintEvent(QPaintEvent *)
{
    const bool live = isLiveNow();
    // The tile below already uses the new state in this paint, since applyLiveness() updates
    // m_shownLive at once; only the child widgets wait.
    if (live != m_shownLive)
        applyLiveness(live); // takes effect with the next paint

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hoverProgress > 0)
        painter.fillRect(rect(),
                         CWColor::withOpacity(CWColor::of(Name::raised, this), kHoverFillOpacity * m_hoverProgress));

    // Centred on the row's height: at the minimum of 72 the tile's top is at (72 - 42) / 2 = 15.
    const QRectF tile(kLeading, (height() - kTileSide) / 2.0, kTileSide, kTileSide);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    painter.fillPath(tilePath, CWColor::of(m_shownLive ? Name::marigoldWash : Name::raised, this));
    const QRectF glyph(tile.center().x() - 8, tile.center().y() - 8, 16, 16);
    CWIcon::paint(painter, glyph, m_shownLive ? QStringLiteral("music.note") : QStringLiteral("calendar"),
                  CWColor::of(m_shownLive ? Name::marigold : Name::faint, this));

    // A one-pixel line along the bottom edge, from x = 68, two pixels left of where the texts
    // begin, to the right edge.
    painter.fillRect(QRectF(kDividerStart, height() - 1, width() - kDividerStart, 1),
                     CWColor::of(Name::lineSoft, this));
}
