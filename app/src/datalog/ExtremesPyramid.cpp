#include "datalog/ExtremesPyramid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype kBlockFanOut = ExtremesPyramid::kFanOut;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
constexpr double kLargestFinite = std::numeric_limits<double>::max();
// Enough levels for any list: kBlockFanOut^16 is beyond every index.
constexpr int kMostPyramidLevels = 16;

bool finiteValue(double value)
{
    return std::fabs(value) <= kLargestFinite; // false for NaN
}

// The smallest and largest finite value of some values, and whether one
// that is not finite is among them. Eight independent lanes and no branch
// per value, so that the compiler keeps the lanes in vector registers.
struct ValueBounds {
    double low = kUnbounded;
    double high = -kUnbounded;
    bool gap = false;
};

ValueBounds valueBoundsOf(const double *data, qsizetype count)
{
    constexpr int kLanes = 8;
    double low[kLanes];
    double high[kLanes];
    double gap[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        low[k] = kUnbounded;
        high[k] = -kUnbounded;
        gap[k] = 0;
    }
    qsizetype j = 0;
    for (; j + kLanes <= count; j += kLanes) {
        for (int k = 0; k < kLanes; ++k) {
            const double value = data[j + k];
            const bool isFinite = finiteValue(value);
            const double lowCandidate = isFinite ? value : kUnbounded;
            const double highCandidate = isFinite ? value : -kUnbounded;
            low[k] = lowCandidate < low[k] ? lowCandidate : low[k];
            high[k] = highCandidate > high[k] ? highCandidate : high[k];
            gap[k] = isFinite ? gap[k] : 1.0;
        }
    }
    ValueBounds result;
    for (int k = 0; k < kLanes; ++k) {
        result.low = std::min(result.low, low[k]);
        result.high = std::max(result.high, high[k]);
        result.gap = result.gap || gap[k] != 0;
    }
    for (; j < count; ++j) {
        const double value = data[j];
        if (!finiteValue(value)) {
            result.gap = true;
            continue;
        }
        result.low = std::min(result.low, value);
        result.high = std::max(result.high, value);
    }
    return result;
}

} // namespace

ExtremesPyramid::Extent ExtremesPyramid::scan(const double *values, qsizetype first, qsizetype end)
{
    Extent extent;
    if (first >= end)
        return extent;
    const ValueBounds bounds = valueBoundsOf(values + first, end - first);
    extent.gap = bounds.gap;
    if (bounds.low > bounds.high)
        return extent; // no finite value
    extent.lowIndex = std::find(values + first, values + end, bounds.low) - values;
    extent.highIndex = std::find(values + first, values + end, bounds.high) - values;
    // The records' own values: equal extremes can differ in the sign of a zero.
    extent.low = values[extent.lowIndex];
    extent.high = values[extent.highIndex];
    return extent;
}

namespace {

// Bits first <= b < end of a bit list, any set.
bool anyBit(const std::vector<std::uint64_t> &bits, qsizetype first, qsizetype end)
{
    for (qsizetype word = first / 64; word * 64 < end; ++word) {
        std::uint64_t mask = ~std::uint64_t(0);
        if (word == first / 64)
            mask &= ~std::uint64_t(0) << (first % 64);
        if (end < (word + 1) * 64)
            mask &= ~(~std::uint64_t(0) << (end % 64));
        if (bits[size_t(word)] & mask)
            return true;
    }
    return false;
}

} // namespace

ExtremesPyramid::ExtremesPyramid(const QList<double> &values) : m_values(values)
{
    // The first level from the values, each further level from the one below.
    const double *data = m_values.constData();
    qsizetype count = m_values.size() / kBlockFanOut;
    for (int level = 0; count > 0 && level < kMostPyramidLevels; ++level) {
        Level built;
        built.lows.resize(size_t(count));
        built.highs.resize(size_t(count));
        built.lowParts.resize(size_t(count));
        built.highParts.resize(size_t(count));
        built.gaps.assign(size_t((count + 63) / 64), 0);
        const Level *below = level > 0 ? &m_levels.back() : nullptr;
        for (qsizetype b = 0; b < count; ++b) {
            const qsizetype first = b * kBlockFanOut;
            bool gap = false;
            double low = kUnbounded;
            double high = -kUnbounded;
            qsizetype lowAt = first;
            qsizetype highAt = first;
            if (!below) {
                const Extent inside = scan(data, first, first + kBlockFanOut);
                gap = inside.gap;
                if (inside.lowIndex >= 0) {
                    low = inside.low;
                    high = inside.high;
                    lowAt = inside.lowIndex;
                    highAt = inside.highIndex;
                }
            } else {
                // The first of equal extremes, as a pass over the values keeps.
                for (qsizetype c = first; c < first + kBlockFanOut; ++c) {
                    if (below->lows[size_t(c)] < low) {
                        low = below->lows[size_t(c)];
                        lowAt = c;
                    }
                    if (below->highs[size_t(c)] > high) {
                        high = below->highs[size_t(c)];
                        highAt = c;
                    }
                }
                gap = anyBit(below->gaps, first, first + kBlockFanOut);
            }
            built.lows[size_t(b)] = low;
            built.highs[size_t(b)] = high;
            built.lowParts[size_t(b)] = std::uint8_t(lowAt - first);
            built.highParts[size_t(b)] = std::uint8_t(highAt - first);
            if (gap)
                built.gaps[size_t(b) / 64] |= std::uint64_t(1) << (b % 64);
        }
        m_levels.push_back(std::move(built));
        count /= kBlockFanOut;
    }
}

bool ExtremesPyramid::describes(const QList<double> &values) const
{
    return values.constData() == m_values.constData() && values.size() == m_values.size();
}

qsizetype ExtremesPyramid::extraBytes() const
{
    qsizetype bytes = 0;
    for (const Level &level : m_levels) {
        bytes += qsizetype((level.lows.capacity() + level.highs.capacity()) * sizeof(double)
                           + level.lowParts.capacity() + level.highParts.capacity()
                           + level.gaps.capacity() * sizeof(std::uint64_t));
    }
    return bytes;
}

void ExtremesPyramid::prefetch(qsizetype first, qsizetype end) const
{
    first = std::max<qsizetype>(first, 0);
    end = std::min(end, m_values.size());
    if (first >= end)
        return;
    const double *data = m_values.constData();
    __builtin_prefetch(data + first);
    __builtin_prefetch(data + end - 1);
    qsizetype low = first / kBlockFanOut;
    qsizetype high = (end - 1) / kBlockFanOut;
    for (const Level &level : m_levels) {
        if (high >= qsizetype(level.lows.size()))
            high = qsizetype(level.lows.size()) - 1;
        if (low > high)
            break;
        __builtin_prefetch(level.lows.data() + low);
        __builtin_prefetch(level.highs.data() + low);
        __builtin_prefetch(level.lows.data() + high);
        __builtin_prefetch(level.highs.data() + high);
        low /= kBlockFanOut;
        high /= kBlockFanOut;
    }
}

// The extremes of the entries first <= j < end of a level (0: the values).
ExtremesPyramid::Piece ExtremesPyramid::piece(int level, qsizetype first, qsizetype end, bool &gap) const
{
    Piece piece{level, first, end, kUnbounded, -kUnbounded};
    if (level == 0) {
        const double *data = m_values.constData();
        bool loose = false;
        for (qsizetype j = first; j < end; ++j) {
            const double value = data[j];
            const bool isFinite = finiteValue(value);
            piece.low = isFinite && value < piece.low ? value : piece.low;
            piece.high = isFinite && value > piece.high ? value : piece.high;
            loose = loose || !isFinite;
        }
        gap = gap || loose;
        return piece;
    }
    const Level &entries = m_levels[size_t(level - 1)];
    const double *lows = entries.lows.data();
    const double *highs = entries.highs.data();
    for (qsizetype j = first; j < end; ++j) {
        piece.low = lows[j] < piece.low ? lows[j] : piece.low;
        piece.high = highs[j] > piece.high ? highs[j] : piece.high;
    }
    gap = gap || (first < end && anyBit(entries.gaps, first, end));
    return piece;
}

// The first record of a piece whose value is the piece's smallest (low) or
// largest: the first entry with it, then down through the parts that hold
// the first record of each block.
qsizetype ExtremesPyramid::firstRecord(const Piece &piece, double value, bool low) const
{
    qsizetype at = piece.first;
    if (piece.level == 0) {
        const double *data = m_values.constData();
        while (data[at] != value)
            ++at;
        return at;
    }
    const Level &entries = m_levels[size_t(piece.level - 1)];
    const double *extremes = low ? entries.lows.data() : entries.highs.data();
    while (extremes[at] != value)
        ++at;
    for (int level = piece.level; level > 0; --level) {
        const Level &blocks = m_levels[size_t(level - 1)];
        at = at * kBlockFanOut + (low ? blocks.lowParts[size_t(at)] : blocks.highParts[size_t(at)]);
    }
    return at;
}

ExtremesPyramid::Extent ExtremesPyramid::extent(qsizetype first, qsizetype end) const
{
    first = std::max<qsizetype>(first, 0);
    end = std::min(end, m_values.size());
    Extent extent;
    if (first >= end)
        return extent;
    // Up the levels: the loose entries at each end of the stretch are one
    // piece per level and end, and the whole blocks between them go up to
    // the next level. The pieces are then in record order: the left ones
    // going up, the middle, the right ones coming back down.
    Piece pieces[2 * kMostPyramidLevels + 1];
    Piece rights[kMostPyramidLevels];
    int count = 0;
    int rightCount = 0;
    int level = 0;
    qsizetype low = first;
    qsizetype high = end;
    while (level < int(m_levels.size())) {
        const qsizetype upLow = (low + kBlockFanOut - 1) / kBlockFanOut;
        const qsizetype upHigh = high / kBlockFanOut;
        if (upLow >= upHigh)
            break;
        pieces[count++] = piece(level, low, upLow * kBlockFanOut, extent.gap);
        rights[rightCount++] = piece(level, upHigh * kBlockFanOut, high, extent.gap);
        low = upLow;
        high = upHigh;
        ++level;
    }
    pieces[count++] = piece(level, low, high, extent.gap);
    while (rightCount > 0)
        pieces[count++] = rights[--rightCount];

    for (int i = 0; i < count; ++i) {
        extent.low = std::min(extent.low, pieces[i].low);
        extent.high = std::max(extent.high, pieces[i].high);
    }
    if (extent.low > extent.high) {
        extent.low = kUnbounded;
        extent.high = -kUnbounded;
        return extent; // no finite value
    }
    int lowPiece = 0;
    while (pieces[lowPiece].low != extent.low)
        ++lowPiece;
    int highPiece = 0;
    while (pieces[highPiece].high != extent.high)
        ++highPiece;
    extent.lowIndex = firstRecord(pieces[lowPiece], extent.low, true);
    extent.highIndex = firstRecord(pieces[highPiece], extent.high, false);
    extent.low = m_values[extent.lowIndex];
    extent.high = m_values[extent.highIndex];
    return extent;
}
