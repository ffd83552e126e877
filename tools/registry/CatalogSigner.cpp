/*
 * Turns a message into an Ed25519 signature in one pass: read the PEM file, parse the private key,
 * check its type, sign. A step that fails throws before the next one runs, and the OpenSSL objects
 * sit in unique_ptrs, so a throw releases them too.
 */
#include "CatalogSigner.h"

#include "base/FileIo.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr qint64 kMaxKeyFileBytes = 4096;

[[noreturn]] void refuse(const char *what)
{
    throw std::runtime_error(std::string("registry: ") + what);
}

} // namespace

QByteArray signWithPemKey(const QString &pemPath, const QByteArray &message)
{
    vl::FileReadResult pem = vl::readFileLimited(pemPath, kMaxKeyFileBytes);
    if (!pem.ok)
        refuse("the catalog signing key cannot be read");
    std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(pem.bytes.constData(), int(pem.bytes.size())),
                                                    &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        input ? PEM_read_bio_PrivateKey(input.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    // The memory BIO reads straight from pem.bytes, so the buffer can be cleared only after
    // parsing. Clearing ahead of the check covers a rejected key as well.
    pem.bytes.fill('\0');
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        refuse("the catalog signing key is not an Ed25519 private key");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    // Ed25519 does its own hashing, so the digest argument stays null. length goes in as the room
    // in the buffer and comes back as the bytes written.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
               != 1
        || length != 64)
        refuse("signing the catalog failed");
    return signature;
}
