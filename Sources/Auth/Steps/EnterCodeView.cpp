/*
 * Builds the code step and runs one verification at a time. A change of the field's text goes
 * through upperCase to refresh, which derives the button and the error label from m_isVerifying,
 * m_errorMessage and the text. The button and the Return key both call verify, which sets the busy
 * state and starts the coroutine runVerify; that reports success through m_onVerified or keeps the
 * error text. Code that changes one of those members must call refresh afterwards.
 */
#include "Auth/Steps/EnterCodeView.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWLabel.h"
#include "Models/DisplayText.h"
#include "Networking/AccountClient.h"

namespace {

constexpr int kFieldMinHeight = 44;
constexpr qsizetype kLongestAddress = 254;

// Read as written: no control or reordering marks, and no longer than an address can be.
QString shownAddress(const QString &email)
{
    // Only the label gets this text; m_email keeps the address as given, and verify passes that
    // one on.
    return DisplayText::elided(DisplayText::withoutControls(email), kLongestAddress);
}

} // namespace

// The label is built from m_email because the parameter has been moved from by then. This relies
// on m_email being declared before m_emailLabel in the class.
EnterCodeView::EnterCodeView(QUrl baseURL, QString email, std::function<void(const QString &, bool)> onVerified,
                             QWidget *parent)
    : QWidget(parent)
    , m_baseURL(std::move(baseURL))
    , m_email(std::move(email))
    , m_onVerified(std::move(onVerified))
    , m_emailLabel(new CWLabel(shownAddress(m_email), 13, QFont::Medium, CWColor::Name::muted, this))
    , m_codeField(new CWField(QStringLiteral("ABC123"), false, kFieldMinHeight, this))
    , m_errorLabel(new CWLabel(QString(), 11, QFont::Normal, CWColor::Name::marigold, this))
    , m_verifyButton(new CWButton(ButtonStyle::authPrimary, tr("Verify code"), this))
{
    m_emailLabel->setObjectName(QStringLiteral("emailLabel"));
    m_codeField->setObjectName(QStringLiteral("codeField"));
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setWordWrap(true);
    m_verifyButton->setObjectName(QStringLiteral("verifyButton"));

    auto *codeColumn = new QVBoxLayout;
    codeColumn->setSpacing(7);
    codeColumn->addWidget(m_emailLabel);
    codeColumn->addWidget(m_codeField);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addLayout(codeColumn);
    layout->addWidget(m_errorLabel);
    layout->addWidget(m_verifyButton);

    connect(m_codeField, &CWField::textChanged, this, &EnterCodeView::upperCase);
    // Only the DJ's own edits: upper-casing and links set the text too.
    connect(m_codeField->lineEdit(), &QLineEdit::textEdited, this, [this] { m_offeringLinkCode = false; });
    connect(m_codeField, &CWField::returnPressed, this, &EnterCodeView::verify);
    connect(m_verifyButton, &CWButton::clicked, this, &EnterCodeView::verify);
    refresh();
}

void EnterCodeView::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    m_emailLabel->setText(shownAddress(m_email));
    // A message about the previous address no longer applies.
    m_errorMessage.reset();
    refresh();
}

QString EnterCodeView::code() const
{
    return m_codeField->text();
}

void EnterCodeView::setCode(const QString &code)
{
    m_codeField->setText(code);
    upperCase(m_codeField->text());
}

void EnterCodeView::offerLinkCode(const QString &code)
{
    setCode(code);
    m_offeringLinkCode = true;
    m_errorMessage.reset();
    // setCode refreshed while the old message was still set, so the error label is brought up to
    // date here.
    refresh();
    m_codeField->lineEdit()->setFocus();
}

void EnterCodeView::upperCase(const QString &text)
{
    const QString upper = text.toUpper();
    if (upper != text) {
        // Keep the caret where it was: upper-casing can change the length (ß → SS).
        QLineEdit *edit = m_codeField->lineEdit();
        // Counting from the end keeps the caret before the same letter: in "ßa" with the caret at
        // 1, fromEnd is 1, and in "SSA" the caret goes to 3 - 1 = 2.
        const int fromEnd = text.size() - edit->cursorPosition();
        m_codeField->setText(upper);
        edit->setCursorPosition(qMax(0, int(upper.size()) - fromEnd));
    }
    refresh();
}

void EnterCodeView::verify()
{
    const QString typed = code();
    // Return reaches this point even while the button is disabled, so this check is what stops an
    // empty or a second verification.
    if (typed.isEmpty() || m_isVerifying)
        return;
    m_isVerifying = true;
    m_offeringLinkCode = false;
    m_errorMessage.reset();
    refresh();
    Q_EMIT verifyingChanged(true);
    runVerify(m_baseURL, m_email, typed);
}

// The parameters are taken by value because the coroutine outlives verify's locals and can outlive
// the view. Once self is null, no member may be touched.
QCoro::Task<> EnterCodeView::runVerify(QUrl baseURL, QString email, QString code)
{
    QPointer<EnterCodeView> self(this);
    const AccountClient client(baseURL);
    const ServiceResult<VerifyCodeResult> result = co_await client.verifyCode(email, code);
    if (!self)
        co_return;
    if (result.ok()) {
        if (m_onVerified)
            m_onVerified(email, result->needsName);
        // The callback may have destroyed this view, so self is checked a second time.
        if (!self)
            co_return;
    } else {
        m_errorMessage = result.errorDescription();
    }
    m_isVerifying = false;
    refresh();
    Q_EMIT verifyingChanged(false);
}

void EnterCodeView::refresh()
{
    m_verifyButton->setBusy(m_isVerifying);
    m_verifyButton->setText(m_isVerifying ? tr("Verifying…") : tr("Verify code"));
    m_verifyButton->setEnabled(!m_isVerifying && !code().isEmpty());
    m_errorLabel->setText(m_errorMessage.value_or(QString()));
    m_errorLabel->setVisible(m_errorMessage.has_value());
}
