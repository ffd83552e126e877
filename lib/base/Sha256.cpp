#include "base/Sha256.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace vl {

struct Sha256::Context {
    EVP_MD_CTX *md = EVP_MD_CTX_new();

    Context()
    {
        if (!md)
            throw std::bad_alloc();
        start();
    }
    ~Context() { EVP_MD_CTX_free(md); }

    void start()
    {
        if (EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available.");
    }
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256 &&) noexcept = default;
Sha256 &Sha256::operator=(Sha256 &&) noexcept = default;

void Sha256::add(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        EVP_DigestUpdate(m_context->md, bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->md, digest, &length);
    m_context->start();
    return QByteArray(reinterpret_cast<const char *>(digest), qsizetype(length));
}

QByteArray Sha256::hexOf(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.result().toHex();
}

} // namespace vl
