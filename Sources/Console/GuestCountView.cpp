#include "Console/GuestCountView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "Console/ConsoleActionQueue.h"
#include "Console/ConsoleViewModel.h"
#include "Console/GuestCountDraft.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWLabel.h"

namespace {

class Popover final : public QWidget {
public:
    explicit Popover(QWidget *parent)
        : QWidget(parent, Qt::Popup)
    {
        setFixedWidth(286);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), CWColor::of(CWColor::Name::inspector, this));
        p.setPen(CWColor::of(CWColor::Name::line, this));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

GuestCountView::GuestCountView(ConsoleViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_actions(new ConsoleActionQueue(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new CWButton(ButtonStyle::secondary, QStringLiteral("Guests"), QStringLiteral("person.2"), this);
    m_button->setFont(CWFont::withMonospacedDigits(m_button->font()));
    row->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, &GuestCountView::toggle);

    m_popover = new Popover(this);
    CWColor::setWindowAppearance(m_popover, CWColor::appearanceOf(parent ? parent : this));
    auto *column = new QVBoxLayout(m_popover);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    auto *head = new QVBoxLayout;
    head->setSpacing(3);
    head->addWidget(new CWLabel(QStringLiteral("Guest count"), 17, QFont::DemiBold, CWColor::Name::ink, m_popover));
    auto *explain =
        new CWLabel(QStringLiteral("Set the expected room size. Cratewise still reports raw joined counts."), 11,
                    QFont::Normal, CWColor::Name::muted, m_popover);
    explain->setWordWrap(true);
    head->addWidget(explain);
    column->addLayout(head);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(6);
    fieldColumn->addWidget(
        new CWLabel(QStringLiteral("Expected guests"), 13, QFont::Medium, CWColor::Name::muted, m_popover));
    m_field = new CWField(QStringLiteral("120"), false, 34, m_popover);
    m_field->setFixedWidth(180);
    fieldColumn->addWidget(m_field);
    m_invalid = new CWLabel(QStringLiteral("Enter a whole number, or leave it empty."), 11, QFont::Medium,
                            CWColor::Name::marigold, m_popover);
    m_invalid->hide();
    fieldColumn->addWidget(m_invalid);
    column->addLayout(fieldColumn);
    m_joined = new CWLabel({}, 11, QFont::Medium, CWColor::Name::marigold, m_popover);
    m_joined->setFont(CWFont::withMonospacedDigits(m_joined->font()));
    column->addWidget(m_joined);
    auto *buttons = new QHBoxLayout;
    auto *clearButton = new CWButton(ButtonStyle::secondary, QStringLiteral("Clear"), m_popover);
    auto *saveButton = new CWButton(ButtonStyle::primary, QStringLiteral("Save"), m_popover);
    buttons->addWidget(clearButton);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    connect(clearButton, &QAbstractButton::clicked, this, &GuestCountView::clear);
    connect(saveButton, &QAbstractButton::clicked, this, &GuestCountView::save);
    connect(m_field, &CWField::returnPressed, this, &GuestCountView::save);
    connect(m_field, &CWField::textChanged, this, [this] { setMarked(false); });

    connect(viewModel, &ConsoleViewModel::payloadChanged, this, &GuestCountView::refresh);
    refresh();
}

GuestCountView::~GuestCountView() = default;

QString GuestCountView::buttonText() const
{
    return m_button->text();
}

bool GuestCountView::isPresented() const
{
    return m_popover->isVisible();
}

void GuestCountView::refresh()
{
    const auto &payload = m_viewModel ? m_viewModel->payload() : std::nullopt;
    if (payload) {
        m_button->setText(QString::number(payload->joins.joined) + QStringLiteral(" joined"));
        m_joined->setText(QString::number(payload->joins.joined) + QStringLiteral(" joined from ")
                          + QString::number(payload->joins.joinedTables)
                          + (payload->joins.joinedTables == 1 ? QStringLiteral(" table") : QStringLiteral(" tables")));
    } else {
        m_button->setText(QStringLiteral("Guests"));
    }
    m_joined->setVisible(payload.has_value());
    m_button->updateGeometry();
}

void GuestCountView::toggle()
{
    if (m_popover->isVisible()) {
        m_popover->hide();
        return;
    }
    const auto &payload = m_viewModel ? m_viewModel->payload() : std::nullopt;
    if (m_unsavedText)
        m_field->setText(*m_unsavedText);
    else
        m_field->setText(payload && payload->joins.guestCount ? QString::number(*payload->joins.guestCount)
                                                              : QString());
    setMarked(false);
    refresh();
    m_popover->adjustSize();
    m_popover->move(
        m_button->mapToGlobal(QPoint(m_button->width() / 2 - m_popover->width() / 2, m_button->height() + 6)));
    m_popover->show();
    m_field->lineEdit()->setFocus();
}

void GuestCountView::save()
{
    const GuestCountDraft draft = GuestCountDraft::parse(m_field->text());
    if (draft.kind == GuestCountDraft::Kind::invalid) {
        setMarked(true);
        return;
    }
    const std::optional<qint64> count =
        draft.kind == GuestCountDraft::Kind::count ? std::optional<qint64>(draft.count) : std::nullopt;
    m_unsavedText = m_field->text();
    const quint64 save = ++m_savesMade;
    m_actions->enqueue([this, count, save] { return send(count, save); });
    m_popover->hide();
}

void GuestCountView::clear()
{
    m_field->setText(QString());
    save();
}

void GuestCountView::setMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    m_invalid->setVisible(marked);
    m_popover->adjustSize();
}

QCoro::Task<> GuestCountView::send(std::optional<qint64> count, quint64 save)
{
    QPointer<GuestCountView> self(this);
    QPointer<ConsoleViewModel> model = m_viewModel;
    if (!model)
        co_return;
    const bool taken = co_await model->finishAction(model->client().setGuestCount(count));
    if (self && taken && save == m_savesMade)
        m_unsavedText.reset();
}
