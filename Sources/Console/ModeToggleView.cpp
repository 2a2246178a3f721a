#include "Console/ModeToggleView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include "Console/ConsoleActionQueue.h"
#include "Console/ConsoleViewModel.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/PlainText.h"
#include "DesignSystem/Components/CWStatusLabel.h"

namespace {

// One segment: ink fill and base text when active, muted text otherwise.
class ModeButton final : public QAbstractButton {
public:
    ModeButton(const QString &title, const QString &symbol, QWidget *parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setText(title);
        setFont(CWFont::font(11, QFont::DemiBold));
        setFixedHeight(26);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        // Space on a segment changes the live room: only the keyboard gives it the
        // focus, and a focused segment is marked.
        setFocusPolicy(Qt::TabFocus);
    }
    void setActive(bool active)
    {
        m_active = active;
        update();
    }
    bool isActive() const { return m_active; }
    QSize sizeHint() const override { return {84, 26}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_active) {
            p.setPen(Qt::NoPen);
            p.setBrush(CWColor::of(CWColor::Name::ink, this));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const QColor color = CWColor::of(m_active ? CWColor::Name::base : CWColor::Name::muted, this);
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        const qreal total = 11 + 5 + textWidth;
        const qreal x = (width() - total) / 2;
        CWIcon::paint(p, QRectF(x, height() / 2.0 - 5.5, 11, 11), m_symbol, color);
        p.setPen(color);
        p.drawText(QRectF(x + 16, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (hasFocus()) {
            p.setPen(QPen(CWColor::withOpacity(CWColor::of(CWColor::Name::marigold, this), 0.8), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }

private:
    QString m_symbol;
    bool m_active = false;
};

} // namespace

ModeToggleView::ModeToggleView(ConsoleViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_actions(new ConsoleActionQueue(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    m_live = new ModeButton(QStringLiteral("Live"), QStringLiteral("music.note"), this);
    m_paused = new ModeButton(QStringLiteral("Paused"), QStringLiteral("pause.fill"), this);
    m_dinner = new CWStatusLabel(QStringLiteral("Dinner mode"), QStringLiteral("fork.knife"), true, this);
    m_dinner->setToolTip(CWText::toolTip(QStringLiteral("This legacy mode can be changed from the web console.")));
    row->addWidget(m_live, 1);
    row->addWidget(m_paused, 1);
    row->addWidget(m_dinner, 0, Qt::AlignCenter);
    connect(m_live, &QAbstractButton::clicked, this, [this] { tap(SessionMode::dancing); });
    connect(m_paused, &QAbstractButton::clicked, this, [this] { tap(SessionMode::paused); });
    connect(viewModel, &ConsoleViewModel::payloadChanged, this, &ModeToggleView::refresh);
    refresh();
}

ModeToggleView::~ModeToggleView() = default;

SessionMode ModeToggleView::shownMode() const
{
    if (m_viewModel && m_viewModel->payload())
        return m_viewModel->payload()->mode;
    return SessionMode::dancing;
}

bool ModeToggleView::showsDinnerLabel() const
{
    return !m_dinner->isHidden();
}

void ModeToggleView::tap(SessionMode mode)
{
    m_actions->enqueue([this, mode] { return send(mode); });
}

QCoro::Task<> ModeToggleView::send(SessionMode mode)
{
    QPointer<ConsoleViewModel> model = m_viewModel;
    if (!model)
        co_return;
    co_await model->finishAction(model->client().setMode(mode));
}

void ModeToggleView::refresh()
{
    const SessionMode mode = shownMode();
    const bool dinner = mode == SessionMode::dinner;
    m_dinner->setVisible(dinner);
    m_live->setVisible(!dinner);
    m_paused->setVisible(!dinner);
    static_cast<ModeButton *>(m_live)->setActive(mode == SessionMode::dancing);
    static_cast<ModeButton *>(m_paused)->setActive(mode == SessionMode::paused);
    update();
}

void ModeToggleView::paintEvent(QPaintEvent *)
{
    if (showsDinnerLabel())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(CWColor::of(CWColor::Name::line, this), 1));
    p.setBrush(CWColor::of(CWColor::Name::raised, this));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
