#include "Console/EndEventView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWLabel.h"

namespace {

// Centred text wrapped to the sheet's width.
CWLabel *sheetLabel(const QString &text, qreal size, QFont::Weight weight, CWColor::Name color, QWidget *parent)
{
    auto *label = new CWLabel(text, size, weight, color, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setFixedWidth(320);
    return label;
}

} // namespace

EndEventView::EndEventView(CratewiseClient client, std::function<void()> onEnded, std::function<void()> onCancel,
                           QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_onEnded(std::move(onEnded))
    , m_onCancel(std::move(onCancel))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(28);
    // The sheet always takes its content's size, also when the error row comes and goes.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto *head = new QVBoxLayout;
    head->setSpacing(10);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(
        CWIcon::pixmap(QStringLiteral("stop.circle"), 36, CWColor::of(CWColor::Name::ink, this), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignHCenter);
    head->addWidget(symbol, 0, Qt::AlignHCenter);
    head->addWidget(sheetLabel(QStringLiteral("End this event?"), 22, QFont::DemiBold, CWColor::Name::ink, this), 0,
                    Qt::AlignHCenter);
    head->addWidget(sheetLabel(QStringLiteral("This closes the session for every guest. This can't be undone."), 13,
                               QFont::Normal, CWColor::Name::muted, this),
                    0, Qt::AlignHCenter);
    column->addLayout(head);
    m_errorLabel = sheetLabel({}, 11, QFont::Normal, CWColor::Name::marigold, this);
    m_errorLabel->setObjectName(QStringLiteral("endEventError"));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    m_cancel = new CWButton(ButtonStyle::secondary, QStringLiteral("Cancel"), this);
    m_confirm = new CWButton(ButtonStyle::outline, QStringLiteral("End event"), this);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &EndEventView::cancel);
    connect(m_confirm, &QAbstractButton::clicked, this, &EndEventView::end);
}

EndEventView::~EndEventView() = default;

QString EndEventView::confirmText() const
{
    return m_confirm->text();
}

void EndEventView::end()
{
    if (m_ending)
        return;
    m_ending = true;
    m_error.reset();
    refresh();
    run(m_client);
}

void EndEventView::cancel()
{
    if (m_ending)
        return;
    if (m_onCancel)
        m_onCancel();
}

QCoro::Task<> EndEventView::run(CratewiseClient client)
{
    QPointer<EndEventView> guard(this);
    const ServiceBodyResult result = co_await client.endEvent();
    if (!guard)
        co_return;
    if (result.ok()) {
        // Stays "Ending…": the console closes the sheet.
        if (m_onEnded)
            m_onEnded();
        co_return;
    }
    m_error = result.errorDescription();
    m_ending = false;
    refresh();
}

void EndEventView::refresh()
{
    m_confirm->setText(m_ending ? QStringLiteral("Ending\u2026") : QStringLiteral("End event"));
    m_confirm->setEnabled(!m_ending);
    m_cancel->setEnabled(!m_ending);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    m_confirm->updateGeometry();
}

void EndEventView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EndEventView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (QWidget *layer = parentWidget())
        move((layer->width() - width()) / 2, (layer->height() - height()) / 2);
}

void EndEventView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(CWColor::of(CWColor::Name::line, this), 1));
    p.setBrush(CWColor::of(CWColor::Name::base, this));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
