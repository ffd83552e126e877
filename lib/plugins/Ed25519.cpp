/*
 * Checks an Ed25519 signature by loading the raw public key into libcrypto and running its
 * one-shot verification over the whole message.
 */
#include "plugins/Ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace vl::plugins {

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &signature, const QByteArray &message)
{
    // The library calls below get bare pointers with the fixed lengths 32 and 64, so shorter
    // arrays would be read past their end.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match; an error can be negative, which would count as true without the
    // comparison.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()), 64,
                            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
        == 1;
}

} // namespace vl::plugins
