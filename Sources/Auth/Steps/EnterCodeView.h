#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

class CWButton;
class CWField;
class CWLabel;

// The second sign-in step: shows the address the code went to, takes the code
// (kept in upper case) and verifies it. The flow feeds it sign-in links.
// Owner: the sign-in flow. Thread: GUI thread only. A verification still in flight
// when the step goes away completes and is dropped.
class EnterCodeView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnterCodeView)

public:
    // `onVerified` gets the address that was verified and the service's needsName.
    EnterCodeView(QUrl baseURL, QString email,
                  std::function<void(const QString &verifiedEmail, bool needsName)> onVerified,
                  QWidget *parent = nullptr);

    const QString &email() const { return m_email; }
    // A link for another address changes the address in place; the code and any
    // message stay.
    void setEmail(const QString &email);

    QString code() const;
    // Puts `code` into the field, upper-cased like typed text.
    void setCode(const QString &code);

    // A sign-in link's code: put into the field with the focus, for the DJ to
    // confirm like a typed one; a message about an earlier code goes.
    void offerLinkCode(const QString &code);
    // Whether a link's code waits in the field: from offerLinkCode until the DJ
    // edits the field or verifies.
    bool isOfferingLinkCode() const { return m_offeringLinkCode; }

    bool isVerifying() const { return m_isVerifying; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // The button's and the Return key's action.
    void verify();

    CWField *codeField() const { return m_codeField; }
    CWButton *verifyButton() const { return m_verifyButton; }

Q_SIGNALS:
    void verifyingChanged(bool isVerifying);

private:
    QCoro::Task<> runVerify(QUrl baseURL, QString email, QString code);
    void upperCase(const QString &text);
    void refresh();

    QUrl m_baseURL;
    QString m_email;
    std::function<void(const QString &, bool)> m_onVerified;
    bool m_isVerifying = false;
    bool m_offeringLinkCode = false;
    std::optional<QString> m_errorMessage;

    CWLabel *m_emailLabel;
    CWField *m_codeField;
    CWLabel *m_errorLabel;
    CWButton *m_verifyButton;
};
