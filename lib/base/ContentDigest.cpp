/*
 * Runs the same bytes through two sets of four 64-bit lanes, one set per seed, and joins both
 * final values into 16 bytes. add() mixes whole 32-byte stripes into the lanes and parks a shorter
 * tail in m_held, which the next add() tops up first, so the cuts between pieces do not matter.
 * result() folds lanes, length and tail together through finish(), then resets the object for new
 * input.
 */
#include "base/ContentDigest.h"

#include <QtEndian>

#include <algorithm>

#include <cstring>

namespace vl {
namespace {

constexpr quint64 kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 kPrime3 = 0x165667B19E3779F9ULL;
constexpr quint64 kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr quint64 kPrime5 = 0x27D4EB2F165667C5ULL;

// bits must stay within 1 to 63: at 0 the right shift would be by 64, which is undefined.
inline quint64 rotl(quint64 x, int bits)
{
    return (x << bits) | (x >> (64 - bits));
}

inline quint64 mixIn(quint64 lane, quint64 input)
{
    lane += input * kPrime2;
    lane = rotl(lane, 31);
    return lane * kPrime1;
}

inline quint64 mergeLane(quint64 hash, quint64 lane)
{
    hash ^= mixIn(0, lane);
    return hash * kPrime1 + kPrime4;
}

// Copied with memcpy because the address may be unaligned; the fixed byte order gives the same
// digest on every host.
inline quint64 read64(const uchar *at)
{
    quint64 value;
    std::memcpy(&value, at, sizeof value);
    return qFromLittleEndian(value);
}

inline quint32 read32(const uchar *at)
{
    quint32 value;
    std::memcpy(&value, at, sizeof value);
    return qFromLittleEndian(value);
}

// One seed's digest of `total` bytes, from its lanes and the last bytes,
// fewer than a stripe.
quint64 finish(const std::array<quint64, 4> &lanes, quint64 seed, quint64 total, const uchar *rest,
               qsizetype restSize)
{
    quint64 hash;
    // From 32 bytes on at least one stripe has reached the lanes; below that they still hold only
    // their start values.
    if (total >= 32) {
        hash = rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18);
        for (const quint64 lane : lanes)
            hash = mergeLane(hash, lane);
    } else {
        hash = seed + kPrime5;
    }
    hash += total;
    // A tail of 15 bytes takes one step of 8, one of 4 and three of 1.
    for (; restSize >= 8; rest += 8, restSize -= 8) {
        hash ^= mixIn(0, read64(rest));
        hash = rotl(hash, 27) * kPrime1 + kPrime4;
    }
    if (restSize >= 4) {
        hash ^= quint64(read32(rest)) * kPrime1;
        hash = rotl(hash, 23) * kPrime2 + kPrime3;
        rest += 4;
        restSize -= 4;
    }
    for (; restSize > 0; ++rest, --restSize) {
        hash ^= quint64(*rest) * kPrime5;
        hash = rotl(hash, 11) * kPrime1;
    }
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
}

} // namespace

ContentDigest::ContentDigest()
{
    start();
}

void ContentDigest::start()
{
    // The sums and the difference may wrap; unsigned arithmetic makes that well defined.
    for (size_t s = 0; s < 2; ++s)
        m_lanes[s] = {kSeeds[s] + kPrime1 + kPrime2, kSeeds[s] + kPrime2, kSeeds[s], kSeeds[s] - kPrime1};
    m_heldSize = 0;
    m_total = 0;
}

inline void ContentDigest::addStripe(const uchar *stripe)
{
    const quint64 words[4] = {read64(stripe), read64(stripe + 8), read64(stripe + 16), read64(stripe + 24)};
    for (auto &lanes : m_lanes) {
        for (size_t i = 0; i < 4; ++i)
            lanes[i] = mixIn(lanes[i], words[i]);
    }
}

void ContentDigest::add(QByteArrayView bytes)
{
    const auto *at = reinterpret_cast<const uchar *>(bytes.data());
    qsizetype left = bytes.size();
    m_total += quint64(left);
    // With 10 bytes held and 50 arriving, 22 complete the stripe and the other 28 are held in
    // turn.
    if (m_heldSize > 0) {
        const qsizetype taken = std::min(left, kStripe - m_heldSize);
        std::memcpy(m_held.data() + m_heldSize, at, size_t(taken));
        m_heldSize += taken;
        at += taken;
        left -= taken;
        if (m_heldSize < kStripe)
            return;
        addStripe(m_held.data());
        m_heldSize = 0;
    }
    for (; left >= kStripe; at += kStripe, left -= kStripe)
        addStripe(at);
    // m_held is empty by now, so the tail goes to its front.
    if (left > 0) {
        std::memcpy(m_held.data(), at, size_t(left));
        m_heldSize = left;
    }
}

QByteArray ContentDigest::result()
{
    QByteArray digest(16, Qt::Uninitialized);
    for (size_t s = 0; s < 2; ++s)
        qToBigEndian(finish(m_lanes[s], kSeeds[s], m_total, m_held.data(), m_heldSize), digest.data() + 8 * s);
    start();
    return digest;
}

QByteArray ContentDigest::of(QByteArrayView bytes)
{
    ContentDigest digest;
    digest.add(bytes);
    return digest.result();
}

} // namespace vl
