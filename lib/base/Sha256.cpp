#include "base/Sha256.h"

#include <openssl/sha.h>

namespace vl {

// The library's SHA-256 routines themselves, not its generic digest
// interface: that one first starts the library (reads its configuration,
// loads its providers and looks the algorithm up), about 1.5 ms and 2 MiB in
// every process, where these only hash. The library marks them as meant
// for its own use; they are the same routines its digest interface runs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

struct Sha256::Context {
    SHA256_CTX state;

    Context() { SHA256_Init(&state); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256 &&) noexcept = default;
Sha256 &Sha256::operator=(Sha256 &&) noexcept = default;

void Sha256::add(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        SHA256_Update(&m_context->state, bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::result()
{
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256_Final(reinterpret_cast<unsigned char *>(digest.data()), &m_context->state);
    SHA256_Init(&m_context->state);
    return digest;
}

QByteArray Sha256::hexOf(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.result().toHex();
}

#pragma GCC diagnostic pop

} // namespace vl
