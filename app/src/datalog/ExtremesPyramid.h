#pragma once

// The smallest and largest finite value of a list of values over any stretch
// of it, and the first record of each. A pass over the stretch gives the
// answer directly; for long stretches the pyramid keeps the extremes of
// every block of 16 values, of every block of 16 such blocks and so on, so
// that a stretch is read as a few whole blocks and the loose values at its
// ends, and the first record of an extreme is found by going down from its
// block. Both ways give the very same answer.
//
// A pyramid holds its own share of the values it describes: a list that has
// changed since (a copy was made on writing) is no longer described. Built
// once, then read only, from any thread.

#include <QList>

#include <cstdint>
#include <limits>
#include <vector>

class ExtremesPyramid
{
public:
    static constexpr int kFanOut = 16;

    // What a stretch of values holds: its smallest and largest finite value
    // and the first record of each (-1 and infinities without a finite
    // value), and whether a value that is not finite is among them.
    struct Extent {
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        qsizetype lowIndex = -1;
        qsizetype highIndex = -1;
        bool gap = false;
    };

    // The extent of the values first <= j < end, read one by one.
    static Extent scan(const double *values, qsizetype first, qsizetype end);

    ExtremesPyramid() = default;
    explicit ExtremesPyramid(const QList<double> &values);

    // Whether these are the values the pyramid was built from, unchanged.
    bool describes(const QList<double> &values) const;

    // The extent of the values first <= j < end (clamped to the list), the
    // same as scan gives.
    Extent extent(qsizetype first, qsizetype end) const;

    // Asks the processor to fetch what an extent of the stretch will read
    // at its ends, ahead of the call: stretches taken one after another
    // otherwise wait for memory at every end.
    void prefetch(qsizetype first, qsizetype end) const;

    // Bytes held besides the values.
    qsizetype extraBytes() const;

private:
    // A level's blocks, each of kFanOut entries of the level below (of
    // values on the first level), with the smallest and largest finite
    // value in it, which of its kFanOut parts holds the first record of
    // each, and whether a value that is not finite lies in it. Only whole
    // blocks are kept.
    struct Level {
        std::vector<double> lows;
        std::vector<double> highs;
        std::vector<std::uint8_t> lowParts;
        std::vector<std::uint8_t> highParts;
        std::vector<std::uint64_t> gaps; // one bit per block
    };

    // What one stretch of entries of a level holds. No defaults: a query
    // keeps a few dozen of them on the stack and sets those it uses.
    struct Piece {
        int level;
        qsizetype first;
        qsizetype end;
        double low;
        double high;
    };

    Piece piece(int level, qsizetype first, qsizetype end, bool &gap) const;
    qsizetype firstRecord(const Piece &piece, double value, bool low) const;

    QList<double> m_values;
    std::vector<Level> m_levels; // m_levels[k] holds blocks of kFanOut^(k + 1) values
};
