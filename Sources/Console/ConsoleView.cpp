#include "Console/ConsoleView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConsoleView::ConsoleView(PairedSession session, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_session(std::move(session))
{
    auto *layout = new QVBoxLayout(this);
    auto *back = new QPushButton(tr("Events"), this);
    back->setObjectName(QStringLiteral("events"));
    connect(back, &QPushButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
    auto *name = new QLabel(this);
    name->setObjectName(QStringLiteral("eventName"));
    name->setTextFormat(Qt::PlainText);
    name->setText(m_session.eventName.value_or(m_session.token));
    QFont font = name->font();
    font.setPixelSize(28);
    font.setBold(true);
    name->setFont(font);
    auto *note = new QLabel(tr("The live request queue appears here."), this);
    layout->addWidget(back, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addStretch();
}
