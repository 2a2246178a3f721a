#pragma once

#include <QByteArray>

// An Ed25519 key pair made for one test, signing feeds as the release tooling would.
class FeedSigner {
public:
    FeedSigner();
    ~FeedSigner();
    Q_DISABLE_COPY_MOVE(FeedSigner)

    // The 32 raw bytes of the public key, base64: the bundle's key setting.
    QByteArray publicKeyBase64() const;
    // The 64-byte signature of `data`, base64: the feed's ".sig" file.
    QByteArray signBase64(const QByteArray &data) const;

private:
    void *m_key = nullptr; // EVP_PKEY
};
