// The libcrypto side of AppcastFeed::isSignedBy, built as a module of its own
// (cratewise_signature) so that OpenSSL is loaded only when an update feed is
// first checked, not on every start.

#include <cstddef>
#include <memory>

#include <openssl/evp.h>

// 1 when `signature` is the Ed25519 signature of `data` by the raw 32-byte public
// key `key`; 0 for anything else, malformed input included.
extern "C" __attribute__((visibility("default"))) int
cratewise_ed25519_verify(const unsigned char *key, size_t keySize, const unsigned char *signature, size_t signatureSize,
                         const unsigned char *data, size_t dataSize)
{
    if (!key || !signature || (!data && dataSize > 0))
        return 0;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, keySize), &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!publicKey || !context)
        return 0;
    // Ed25519 hashes internally: no digest is named, and the message goes in one piece.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return 0;
    static const unsigned char empty = 0;
    return EVP_DigestVerify(context.get(), signature, signatureSize, data ? data : &empty, dataSize) == 1 ? 1 : 0;
}
