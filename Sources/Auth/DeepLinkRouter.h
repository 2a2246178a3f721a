#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "Auth/DeepLinkCode.h"

// The application's one holder of a sign-in code that arrived by link. Set by the
// open-link handler, read and cleared by the sign-in screens; never stored.
// Owner: the application object. Thread: GUI thread only.
class DeepLinkRouter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeepLinkRouter)
    Q_PROPERTY(std::optional<DeepLinkCode> pendingCode READ pendingCode WRITE setPendingCode NOTIFY pendingCodeChanged)

public:
    explicit DeepLinkRouter(QObject *parent = nullptr);

    const std::optional<DeepLinkCode> &pendingCode() const { return m_pendingCode; }
    void setPendingCode(const std::optional<DeepLinkCode> &code);

    // The open-link handler: a sign-in link replaces any pending code, whatever the
    // window shows; anything else changes nothing. Returns whether it was one.
    bool handleLink(const QString &link);

Q_SIGNALS:
    void pendingCodeChanged();

private:
    std::optional<DeepLinkCode> m_pendingCode;
};
