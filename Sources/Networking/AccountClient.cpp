#include "Networking/AccountClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Networking/HTTPSupport.h"

namespace {

constexpr int kRequestCodeTimeoutSeconds = 120;

// g++ 12 can't compile QStringLiteral or braced initializer lists inside a
// coroutine body, so bodies and forms are built by these plain functions.
QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QJsonObject emailBody(const QString &email)
{
    return {{text("email"), email}};
}

QJsonObject verifyBody(const QString &email, const QString &code)
{
    return {{text("email"), email}, {text("code"), code}};
}

FormFields createSessionForm(const QString &eventName, QrMode qrMode)
{
    return {{text("eventName"), eventName}, {text("qrMode"), toWireValue(qrMode)}};
}

QCoro::Task<ServiceResult<RequestCodeResult>> requestCodeTask(QUrl baseURL, QString email)
{
    const ServiceBodyResult body = co_await HTTPSupport::postJSONRaw(text("/api/auth/request-code"), std::move(baseURL),
                                                                     emailBody(email), kRequestCodeTimeoutSeconds);
    if (!body)
        co_return body.error();
    // A reply that says nothing was sent is a failure, even when it decodes.
    DecodeResult<RequestCodeResult> result = decodeJSON<RequestCodeResult>(body.value());
    if (result && result->sent)
        co_return std::move(result).value();
    co_return AccountClient::errorFrom(body.value());
}

QCoro::Task<ServiceResult<VerifyCodeResult>> verifyCodeTask(QUrl baseURL, QString email, QString code)
{
    const ServiceBodyResult body =
        co_await HTTPSupport::postJSONRaw(text("/api/auth/verify-code"), std::move(baseURL), verifyBody(email, code));
    if (!body)
        co_return body.error();
    DecodeResult<VerifyCodeResult> result = decodeJSON<VerifyCodeResult>(body.value());
    if (result && result->ok)
        co_return std::move(result).value();
    co_return AccountClient::errorFrom(body.value());
}

QCoro::Task<ServiceResult<CreateSessionResult>> createSessionTask(QUrl baseURL, QString eventName, QrMode qrMode)
{
    const ServiceBodyResult body =
        co_await HTTPSupport::postForm(text("/api/sessions"), std::move(baseURL), createSessionForm(eventName, qrMode));
    if (!body)
        co_return body.error();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body.value(), &parseError);
    const QJsonValue token = document.object().value(text("consoleToken"));
    const QJsonValue code = document.object().value(text("code"));
    if (!document.isObject() || !token.isString() || !code.isString())
        co_return CratewiseError::decoding(text("create-session reply lacks consoleToken or code"));
    co_return CreateSessionResult{token.toString(), GuestText::code(code.toString()), eventName, qrMode};
}

QString optionalText(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

QCoro::Task<ServiceBodyResult> failedSave(ServiceError error)
{
    co_return error;
}

} // namespace

QCoro::Task<ServiceResult<RequestCodeResult>> AccountClient::requestCode(const QString &email) const
{
    return requestCodeTask(m_baseURL, email);
}

QCoro::Task<ServiceResult<VerifyCodeResult>> AccountClient::verifyCode(const QString &email, const QString &code) const
{
    return verifyCodeTask(m_baseURL, email, code);
}

QCoro::Task<ServiceBodyResult> AccountClient::saveDisplayName(const QString &displayName) const
{
    return HTTPSupport::postForm(QStringLiteral("/api/welcome"), m_baseURL,
                                 {{QStringLiteral("displayName"), displayName}});
}

QCoro::Task<ServiceBodyResult> AccountClient::logout() const
{
    return HTTPSupport::postForm(QStringLiteral("/api/auth/logout"), m_baseURL, {}, HTTPSupport::ReplyCookies::ignored);
}

QCoro::Task<ServiceResult<ProfilePayload>> AccountClient::fetchProfile() const
{
    return HTTPSupport::getJSON<ProfilePayload>(QStringLiteral("/api/profile"), m_baseURL, true);
}

QCoro::Task<ServiceBodyResult> AccountClient::saveProfile(const ProfilePayload &profile) const
{
    // Sending "[]" for links that cannot be written as text would wipe the
    // DJ's stored links, so such a save fails before anything is posted.
    bool encodable = true;
    for (const ReviewLink &link : profile.reviewLinks)
        encodable = encodable && link.label.isValidUtf16() && link.url.isValidUtf16();
    const QByteArray links = ReviewLink::encodeList(profile.reviewLinks);
    const QString linksText = QString::fromUtf8(links);
    if (!encodable || linksText.toUtf8() != links)
        return failedSave(AccountError::rejected(QStringLiteral("review_links")));
    return HTTPSupport::postForm(QStringLiteral("/api/profile"), m_baseURL,
                                 {
                                     {QStringLiteral("displayName"), optionalText(profile.displayName)},
                                     {QStringLiteral("instagram"), optionalText(profile.instagram)},
                                     {QStringLiteral("website"), optionalText(profile.website)},
                                     {QStringLiteral("tipLink"), optionalText(profile.tipLink)},
                                     {QStringLiteral("tipHandle"), optionalText(profile.tipHandle)},
                                     {QStringLiteral("tipPrompt"), profile.tipPrompt ? QStringLiteral("1") : QString()},
                                     {QStringLiteral("reviewLinks"), linksText},
                                 });
}

QCoro::Task<ServiceResult<QList<SessionSummary>>> AccountClient::fetchSessions() const
{
    return HTTPSupport::getJSON<QList<SessionSummary>>(QStringLiteral("/api/sessions"), m_baseURL, true);
}

QCoro::Task<ServiceResult<CreateSessionResult>> AccountClient::createSession(const QString &eventName,
                                                                             QrMode qrMode) const
{
    return createSessionTask(m_baseURL, eventName, qrMode);
}

QCoro::Task<ServiceResult<SummaryPayload>> AccountClient::fetchSummary(const QString &token,
                                                                       std::optional<qint64> tables) const
{
    QString path = QStringLiteral("/api/dj/") + HTTPSupport::pathSegment(token) + QStringLiteral("/summary");
    if (tables)
        path += QStringLiteral("?tables=") + QString::number(*tables);
    return HTTPSupport::getJSON<SummaryPayload>(path, m_baseURL, false);
}

ServiceError AccountClient::errorFrom(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject object = document.object();
    const QJsonValue ok = object.value(QStringLiteral("ok"));
    const QJsonValue error = object.value(QStringLiteral("error"));
    const bool okWellTyped = ok.isUndefined() || ok.isNull() || ok.isBool();
    if (document.isObject() && okWellTyped && error.isString())
        return AccountError::rejected(error.toString());
    return CratewiseError::decoding(QStringLiteral("Unrecognized response"));
}
