/*
 * Turns link text into the one pending code and signals when that code changes; a link repeating
 * the code still pending returns true without a signal.
 */
#include "Auth/DeepLinkRouter.h"

#include "Auth/DeepLinkParser.h"

DeepLinkRouter::DeepLinkRouter(QObject *parent)
    : QObject(parent)
{}

void DeepLinkRouter::setPendingCode(const std::optional<DeepLinkCode> &code)
{
    if (code == m_pendingCode)
        return;
    m_pendingCode = code;
    Q_EMIT pendingCodeChanged();
}

bool DeepLinkRouter::handleLink(const QString &link)
{
    const Result<DeepLinkCode, DeepLinkError> code = DeepLinkParser::parse(link);
    if (!code)
        return false;
    setPendingCode(code.value());
    return true;
}
