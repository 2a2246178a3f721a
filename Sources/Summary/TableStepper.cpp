#include "Summary/TableStepper.h"

#include <algorithm>
#include <limits>

#include <QLineEdit>
#include <QSignalBlocker>

#include "DesignSystem/CWFont.h"

TableStepper::TableStepper(QWidget *parent)
    : QSpinBox(parent)
{
    // No count means the service's own: a stepper showing 0 would say otherwise.
    setRange(kMinimum, kMinimum);
    setSingleStep(1);
    setSuffix(QStringLiteral(" tables"));
    setFont(CWFont::font(13));
    // Without tracking, typing reports nothing until Enter or focus out: a
    // half-typed "4" of "45" must not ask the service for 4 tables.
    setKeyboardTracking(false);
    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(kTypingPauseMs);
    connect(&m_typingPause, &QTimer::timeout, this, &TableStepper::typingPaused);
    connect(lineEdit(), &QLineEdit::textEdited, &m_typingPause, qOverload<>(&QTimer::start));
    connect(this, &QSpinBox::valueChanged, this, [this](int value) {
        m_typingPause.stop();
        Q_EMIT countChosen(value);
    });
}

void TableStepper::allowCount(qint64 count)
{
    const int bound = int(std::clamp<qint64>(count, kMinimum, std::numeric_limits<int>::max()));
    if (bound > maximum())
        setMaximum(bound);
}

void TableStepper::showCount(qint64 count)
{
    allowCount(count);
    const QSignalBlocker blocker(this);
    setValue(int(std::clamp<qint64>(count, kMinimum, maximum())));
}

void TableStepper::typingPaused()
{
    // Text the DJ is still shaping (empty, past the range) waits for Enter or
    // focus out, which put the last good count back rather than guess.
    QString text = lineEdit()->displayText();
    int position = lineEdit()->cursorPosition();
    if (validate(text, position) == QValidator::Acceptable)
        interpretText();
}
