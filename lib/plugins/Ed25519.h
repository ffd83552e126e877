#pragma once

// Ed25519 signature checks (RFC 8032, pure: the message is not hashed first)
// through OpenSSL's libcrypto.

#include <QByteArray>

namespace vl::plugins {

// False at once unless the key has 32 bytes and the signature 64; false for
// any refusal of the crypto library.
bool verifyEd25519(const QByteArray &publicKey, const QByteArray &signature, const QByteArray &message);

} // namespace vl::plugins
