#pragma once

// SHA-256 through the system's cryptography library's own routines, which
// use the processor's hash instructions where it has them: several times
// faster than a portable implementation on the hundreds of megabytes a
// dashboard package may hold, and without the library's start-up, so that a
// fingerprint of a file costs about what reading it does. Data can be given
// whole or piece by piece, as it is read.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace vl {

class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    Sha256(Sha256 &&) noexcept;
    Sha256 &operator=(Sha256 &&) noexcept;

    void add(QByteArrayView bytes);
    // The 32 digest bytes; the object then starts over empty.
    QByteArray result();

    // The digest of the bytes as 64 lower-case hexadecimal digits.
    static QByteArray hexOf(QByteArrayView bytes);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace vl
