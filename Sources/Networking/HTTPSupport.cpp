#include "Networking/HTTPSupport.h"

#include <memory>

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

#include "Networking/NetworkSession.h"

namespace HTTPSupport {
namespace {

constexpr char kClientHeader[] = "x-cratewise-client";
constexpr char kClientHeaderValue[] = "fetch";

std::optional<QUrl> resolve(const QString &path, const QUrl &baseURL)
{
    const QUrl reference(path, QUrl::StrictMode);
    if (!reference.isValid() || !baseURL.isValid())
        return std::nullopt;
    QUrl url = baseURL.resolved(reference);
    // A dot segment inserted with a token must not move the call to another path.
    if (url.path(QUrl::FullyEncoded) != reference.path(QUrl::FullyEncoded))
        return std::nullopt;
    // Only the service's own schemes: a stored base URL must never turn a call
    // into a file read.
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

QNetworkRequest makeRequest(const QUrl &url, int timeoutSeconds)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    request.setTransferTimeout(timeoutSeconds * 1000);
    return request;
}

// The coroutine resumes inside the reply's own finished() emission, where the
// reply must not be deleted at once.
struct DeleteLater {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

struct Exchange {
    std::optional<int> status;
    QByteArray body;
};

// Sends one request and waits for its reply; transport failures become `network`.
QCoro::Task<ServiceResult<Exchange>> exchange(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    NetworkSession *session = NetworkSession::shared();
    std::unique_ptr<QNetworkReply, DeleteLater> reply(verb == "GET" ? session->get(request)
                                                       : session->post(request, body));
    co_await reply.get();

    // Qt reports 4xx/5xx as reply errors too: a reply with a status is an HTTP answer.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return CratewiseError::network(reply->errorString());
    co_return Exchange{status.toInt(), reply->readAll()};
}

QCoro::Task<ServiceBodyResult> checked(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    ServiceResult<Exchange> result = co_await exchange(std::move(request), std::move(verb), std::move(body));
    if (!result)
        co_return result.error();
    if (std::optional<CratewiseError> failure = checkStatus(*result.value().status))
        co_return *failure;
    co_return std::move(result).value().body;
}

bool staysUnencoded(char32_t codePoint)
{
    if (codePoint < 0x80) {
        const char c = char(codePoint);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '*' || c == ' ';
    }
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

QByteArray encodeComponent(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    const QList<uint> codePoints = text.toUcs4();
    for (const uint codePoint : codePoints) {
        const char32_t character = codePoint;
        const QByteArray utf8 = QString::fromUcs4(&character, 1).toUtf8();
        if (codePoint == ' ') {
            out += '+';
        } else if (staysUnencoded(codePoint)) {
            out += utf8;
        } else {
            for (const char byte : utf8) {
                static constexpr char hex[] = "0123456789ABCDEF";
                const auto value = static_cast<unsigned char>(byte);
                out += '%';
                out += hex[value >> 4];
                out += hex[value & 0xF];
            }
        }
    }
    return out;
}

} // namespace

QCoro::Task<ServiceBodyResult> postJSONRaw(QString path, QUrl baseURL, QJsonObject body,
                                           std::optional<int> timeoutSeconds)
{
    const std::optional<QUrl> url = resolve(path, baseURL);
    if (!url)
        co_return CratewiseError::invalidURL();
    QNetworkRequest request = makeRequest(*url, timeoutSeconds.value_or(kDefaultTimeoutSeconds));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    ServiceResult<Exchange> result = co_await exchange(
        std::move(request), QByteArray("POST"), QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!result)
        co_return result.error();
    co_return std::move(result).value().body;
}

QCoro::Task<ServiceBodyResult> postForm(QString path, QUrl baseURL, FormFields form)
{
    const std::optional<QUrl> url = resolve(path, baseURL);
    if (!url)
        co_return CratewiseError::invalidURL();
    QNetworkRequest request = makeRequest(*url, kDefaultTimeoutSeconds);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/x-www-form-urlencoded"));
    request.setRawHeader(kClientHeader, kClientHeaderValue);
    co_return co_await checked(std::move(request), QByteArray("POST"), formEncode(form));
}

QCoro::Task<ServiceBodyResult> getRaw(QString path, QUrl baseURL, bool nativeHeader)
{
    const std::optional<QUrl> url = resolve(path, baseURL);
    if (!url)
        co_return CratewiseError::invalidURL();
    QNetworkRequest request = makeRequest(*url, kDefaultTimeoutSeconds);
    if (nativeHeader)
        request.setRawHeader(kClientHeader, kClientHeaderValue);
    co_return co_await checked(std::move(request), QByteArray("GET"), QByteArray());
}

QByteArray formEncode(const FormFields &form)
{
    QByteArray out;
    for (const auto &[key, value] : form) {
        if (!out.isEmpty())
            out += '&';
        out += encodeComponent(key);
        out += '=';
        out += encodeComponent(value);
    }
    return out;
}

std::optional<CratewiseError> checkStatus(int httpStatus)
{
    if (httpStatus == 404)
        return CratewiseError::notFound();
    if (httpStatus >= 200 && httpStatus <= 299)
        return std::nullopt;
    return CratewiseError::server(httpStatus);
}

QString pathSegment(const QString &text)
{
    // Sub-delimiters, ":" and "@" are allowed in a segment and stay as they are.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,;=:@")));
}

} // namespace HTTPSupport
