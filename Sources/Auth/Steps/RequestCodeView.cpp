/*
 * Builds the e-mail step and runs one code request at a time. The button and the Return key both
 * call send, which sets the busy state and hands a copy of the address to the coroutine runSend.
 * Success goes out through m_onSent, failure becomes m_errorMessage, and refresh redraws the
 * button and both labels from the members after each change.
 */
#include "Auth/Steps/RequestCodeView.h"

#include <QPointer>
#include <QVBoxLayout>

#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWLabel.h"
#include "Models/DisplayText.h"
#include "Networking/AccountClient.h"

namespace {
constexpr int kFieldMinHeight = 44;
}

RequestCodeView::RequestCodeView(QUrl baseURL, std::function<void(const QString &)> onSent, QWidget *parent)
    : QWidget(parent)
    , m_baseURL(std::move(baseURL))
    , m_onSent(std::move(onSent))
    , m_emailField(new CWField(tr("dj@example.com"), false, kFieldMinHeight, this))
    , m_errorLabel(new CWLabel(QString(), 11, QFont::Normal, CWColor::Name::marigold, this))
    , m_devCodeLabel(new CWLabel(QString(), 11, QFont::DemiBold, CWColor::Name::faint, this))
    , m_sendButton(new CWButton(ButtonStyle::authPrimary, tr("Email me a code"), this))
{
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setWordWrap(true);
    m_devCodeLabel->setObjectName(QStringLiteral("devCodeLabel"));

    auto *address = new QVBoxLayout;
    address->setSpacing(7);
    address->addWidget(new CWLabel(tr("Email address"), 13, QFont::DemiBold, CWColor::Name::ink, this));
    address->addWidget(m_emailField);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addLayout(address);
    layout->addWidget(m_errorLabel);
    layout->addWidget(m_devCodeLabel);
    layout->addWidget(m_sendButton);

    connect(m_emailField, &CWField::textChanged, this, &RequestCodeView::refresh);
    connect(m_emailField, &CWField::returnPressed, this, &RequestCodeView::send);
    connect(m_sendButton, &CWButton::clicked, this, &RequestCodeView::send);
    // Sets the starting state: an empty field disables the button, and both the error and the dev
    // code labels are hidden.
    refresh();
}

QString RequestCodeView::email() const
{
    return m_emailField->text();
}

void RequestCodeView::send()
{
    const QString address = email();
    // Only an empty field is refused here; other text is passed on as typed. The m_isSending check
    // also covers Return, which the disabled button does not block.
    if (address.isEmpty() || m_isSending)
        return;
    m_isSending = true;
    m_errorMessage.reset();
    refresh();
    Q_EMIT sendingChanged(true);
    runSend(m_baseURL, address);
}

QCoro::Task<> RequestCodeView::runSend(QUrl baseURL, QString email)
{
    // Turns null if the view is destroyed during the wait; members are off limits from then on.
    QPointer<RequestCodeView> self(this);
    const AccountClient client(baseURL);
    const ServiceResult<RequestCodeResult> result = co_await client.requestCode(email);
    if (!self)
        co_return;
    if (result.ok()) {
        m_devCode = result->devCode;
        // Shows the dev code before the callback runs, since the callback may take this view away.
        refresh();
        // The address the code went to, not whatever the field holds by now.
        if (m_onSent)
            m_onSent(email);
        if (!self)
            co_return;
    } else {
        m_errorMessage = result.errorDescription();
    }
    // Reached after success and failure alike if the view still exists. The flag is cleared before
    // the signal, so listeners find the step idle, and on success they hear of it after m_onSent
    // has returned.
    m_isSending = false;
    refresh();
    Q_EMIT sendingChanged(false);
}

void RequestCodeView::refresh()
{
    m_sendButton->setBusy(m_isSending);
    m_sendButton->setText(m_isSending ? tr("Sending…") : tr("Email me a code"));
    m_sendButton->setEnabled(!m_isSending && !email().isEmpty());
    m_errorLabel->setText(m_errorMessage.value_or(QString()));
    m_errorLabel->setVisible(m_errorMessage.has_value());
    m_devCodeLabel->setText(m_devCode ? tr("Dev code: ") + DisplayText::elided(DisplayText::withoutControls(*m_devCode))
                                      : QString());
    m_devCodeLabel->setVisible(m_devCode.has_value());
}
