#include "FeedSigner.h"

#include <openssl/evp.h>

FeedSigner::FeedSigner()
    : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
{}

FeedSigner::~FeedSigner()
{
    EVP_PKEY_free(static_cast<EVP_PKEY *>(m_key));
}

QByteArray FeedSigner::publicKeyBase64() const
{
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY *>(m_key), reinterpret_cast<unsigned char *>(raw.data()), &length);
    raw.resize(qsizetype(length));
    return raw.toBase64();
}

QByteArray FeedSigner::signBase64(const QByteArray &data) const
{
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY *>(m_key));
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                   reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    EVP_MD_CTX_free(context);
    signature.resize(qsizetype(length));
    return signature.toBase64();
}
