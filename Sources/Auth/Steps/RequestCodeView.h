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

// The first sign-in step: the DJ types an address and asks the service to e-mail
// a one-time code to it. On success it hands back the address that was posted.
// Owner: the sign-in flow. Thread: GUI thread only. A request still in flight when
// the step goes away completes and is dropped.
class RequestCodeView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestCodeView)

public:
    RequestCodeView(QUrl baseURL, std::function<void(const QString &postedEmail)> onSent, QWidget *parent = nullptr);

    QString email() const;
    bool isSending() const { return m_isSending; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> devCode() const { return m_devCode; }

    // The button's and the Return key's action.
    void send();

    CWField *emailField() const { return m_emailField; }
    CWButton *sendButton() const { return m_sendButton; }

Q_SIGNALS:
    void sendingChanged(bool isSending);

private:
    QCoro::Task<> runSend(QUrl baseURL, QString email);
    void refresh();

    QUrl m_baseURL;
    std::function<void(const QString &)> m_onSent;
    bool m_isSending = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_devCode;

    CWField *m_emailField;
    CWLabel *m_errorLabel;
    CWLabel *m_devCodeLabel;
    CWButton *m_sendButton;
};
