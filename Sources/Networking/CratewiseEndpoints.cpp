#include "Networking/CratewiseEndpoints.h"

#include "BuildConfig.h"

namespace CratewiseEndpoints {
namespace {

constexpr int kDevWebPort = 3000;
constexpr int kDevAPIPort = 8080;

bool isLoopback(const QString &host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

bool isWebHost(const QString &host)
{
    const QString web = QString::fromUtf8(BuildConfig::webHost);
    return host == web || host == QLatin1String("www.") + web;
}

QString apiHost()
{
    return QString::fromUtf8(BuildConfig::apiHost);
}

// The URL with only scheme, host and port kept, or the input when that fails.
QUrl originOf(const QUrl &input, const QString &scheme, const QString &host, int port)
{
    QUrl out;
    out.setScheme(scheme);
    out.setHost(host);
    out.setPort(port);
    return out.isValid() ? out : input;
}

} // namespace

QUrl apiBaseURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return url;
    const QString host = url.host().toLower();
    if (isLoopback(host))
        return url.port() == kDevWebPort ? originOf(url, url.scheme(), url.host(), kDevAPIPort) : url;
    if (isWebHost(host))
        return originOf(url, QStringLiteral("https"), apiHost(), -1);
    return url;
}

QUrl publicWebBaseURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return url;
    const QString host = url.host().toLower();
    if (isLoopback(host))
        return originOf(url, QStringLiteral("http"), url.host(), kDevWebPort);
    if (host == apiHost())
        return originOf(url, QStringLiteral("https"), QString::fromUtf8(BuildConfig::webHost), -1);
    return originOf(url, url.scheme(), url.host(), url.port());
}

QUrl builtInAPIOrigin()
{
    return QUrl(QString::fromUtf8(BuildConfig::apiOrigin));
}
QUrl builtInWebOrigin()
{
    return QUrl(QString::fromUtf8(BuildConfig::webOrigin));
}

} // namespace CratewiseEndpoints
