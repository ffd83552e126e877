#pragma once

// A 128-bit digest of a file's content for telling whether it changed: two
// 64-bit xxHash (XXH64) digests of the same bytes under two seeds, worked
// out in one pass. Several times faster than SHA-256, so that a fingerprint
// of a file costs little more than reading it; not a cryptographic hash, so
// it is only ever compared in memory, with a digest of the same program's
// own making, and never stored. Data can be given whole or piece by piece,
// as it is read; the digest is the same either way.
//
// Thread: any (one object per thread).

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace vl {

class ContentDigest
{
public:
    ContentDigest();

    void add(QByteArrayView bytes);
    // The 16 digest bytes (each seed's digest, big-endian); the object then
    // starts over empty.
    QByteArray result();

    static QByteArray of(QByteArrayView bytes);

    static constexpr quint64 kSeeds[2] = {0, 0x9E3779B97F4A7C15ULL};

private:
    static constexpr int kStripe = 32;
    void start();
    void addStripe(const uchar *stripe);

    std::array<std::array<quint64, 4>, 2> m_lanes{};
    std::array<uchar, kStripe> m_held{};
    qsizetype m_heldSize = 0;
    quint64 m_total = 0;
};

} // namespace vl
