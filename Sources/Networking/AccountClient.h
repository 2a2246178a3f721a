#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "Models/AccountModels.h"
#include "Models/SummaryModels.h"
#include "Networking/ServiceResult.h"

// The client of everything outside a live console: sign-in, welcome, sign-out,
// profile, the event list, creating an event and an event's summary.
// A small value; each call copies what it needs, so the client may go away
// while a call is in flight. GUI thread only.
class AccountClient {
public:
    explicit AccountClient(QUrl baseURL)
        : m_baseURL(std::move(baseURL))
    {}

    const QUrl &baseURL() const { return m_baseURL; }

    QCoro::Task<ServiceResult<RequestCodeResult>> requestCode(const QString &email) const;
    QCoro::Task<ServiceResult<VerifyCodeResult>> verifyCode(const QString &email, const QString &code) const;
    QCoro::Task<ServiceBodyResult> saveDisplayName(const QString &displayName) const;
    // The session cookie this clears in its reply is left as it is: the DJ may
    // have signed in again by then.
    QCoro::Task<ServiceBodyResult> logout() const;
    QCoro::Task<ServiceResult<ProfilePayload>> fetchProfile() const;
    QCoro::Task<ServiceBodyResult> saveProfile(const ProfilePayload &profile) const;
    QCoro::Task<ServiceResult<QList<SessionSummary>>> fetchSessions() const;
    QCoro::Task<ServiceResult<CreateSessionResult>> createSession(const QString &eventName, QrMode qrMode) const;
    QCoro::Task<ServiceResult<SummaryPayload>> fetchSummary(const QString &token,
                                                            std::optional<qint64> tables = std::nullopt) const;

    // A sign-in reply that is not the call's result: the service's error code,
    // or a decoding failure.
    static ServiceError errorFrom(const QByteArray &body);

private:
    QUrl m_baseURL;
};
