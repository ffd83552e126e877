#pragma once

// The seeds a seeded model test runs: the fixed ones given, or, where the
// environment variable VL_SEEDS names others, those instead, so that a
// developer can run a test over many more seeds than CI does
// (VL_SEEDS="1-200" or "5,77,1000-1099"). A text that names no seed, or a
// range of more than a million, leaves the fixed seeds.

#include <QByteArray>
#include <QList>

#include <QtGlobal>

#include <initializer_list>

template <typename Seed>
QList<Seed> testSeeds(std::initializer_list<Seed> fixed)
{
    const QList<Seed> fallback(fixed);
    const QByteArray text = qgetenv("VL_SEEDS");
    if (text.trimmed().isEmpty())
        return fallback;
    QList<Seed> seeds;
    for (const QByteArray &part : text.split(',')) {
        const QList<QByteArray> ends = part.trimmed().split('-');
        bool firstRead = false;
        bool lastRead = false;
        const qulonglong first = ends.value(0).toULongLong(&firstRead);
        const qulonglong last = ends.size() == 2 ? ends.value(1).toULongLong(&lastRead) : first;
        if (!firstRead || (ends.size() == 2 && !lastRead) || ends.size() > 2 || last < first
            || last - first >= 1000000)
            return fallback;
        for (qulonglong seed = first; seed <= last; ++seed)
            seeds.append(Seed(seed));
    }
    return seeds.isEmpty() ? fallback : seeds;
}

// The draws of a seeded test: the same seed gives the same steps on any
// machine. n(k) and (k) are one of 0 .. k-1.
class Draws
{
public:
    explicit Draws(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    quint64 operator()(quint64 below)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state % below;
    }
    int n(int below) { return int((*this)(quint64(below))); }

private:
    quint64 m_state;
};
