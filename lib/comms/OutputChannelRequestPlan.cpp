// The output-channel request plan of the live-data service: which byte ranges
// of the block each poll reads, merged and chunked into prepared request
// frames, and the ranges a channel stream would carry.

#include "comms/LiveDataService.h"

#include "comms/EcuCommandService.h"

#include "ini/IniFile.h"

#include <QDate>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace vl::comms {
namespace {

// A channel stays in the plan for this long after it was last asked for.
constexpr qint64 kAskedWindowMs = 3000;
// An unchanged plan is reused up to this age, then rebuilt.
constexpr qint64 kPlanMaxAgeMs = 999;
constexpr int kDralvexMergeGap = 136;
constexpr int kStreamRangeJoinGap = 2;
constexpr int kStreamRangeMaxLength = 255;
constexpr int kStreamMaxBytes = 512;
constexpr int kStreamMaxRanges = 48;

using BytePair = std::pair<int, int>; // [start, end)

// Looks for the bit width anywhere in the type name: "U16" gives 2, "F32" gives 4, and a name with
// none of the three widths, such as "U08", counts as one byte.
int channelByteSize(const QString &dataType)
{
    if (dataType.contains(QStringLiteral("16")))
        return 2;
    if (dataType.contains(QStringLiteral("32")))
        return 4;
    if (dataType.contains(QStringLiteral("64")))
        return 8;
    return 1;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

void appendNumber(QByteArray &out, int value, bool bigEndian)
{
    const char high = char((value >> 8) & 0xFF);
    const char low = char(value & 0xFF);
    out.append(bigEndian ? high : low);
    out.append(bigEndian ? low : high);
}

// Joins byte pairs, which must be sorted by start, into stream ranges. [0,2) and [4,6) become
// offset 0, length 6, because 4 <= 0 + 2 + 2; a pair starting at 5 would open a new range. The
// result is all or nothing: too many bytes or ranges give an empty list.
QList<LiveDataService::StreamRange> streamRangesOf(const std::vector<BytePair> &pairs)
{
    QList<LiveDataService::StreamRange> ranges;
    for (const auto &[start, end] : pairs) {
        if (!ranges.isEmpty()) {
            LiveDataService::StreamRange &last = ranges.last();
            // The maximum keeps a pair that lies inside the last range from shortening it.
            const int extended = qMax(last.length, end - last.offset);
            if (start <= last.offset + last.length + kStreamRangeJoinGap && extended <= kStreamRangeMaxLength) {
                last.length = extended;
                continue;
            }
        }
        ranges.append({start, end - start});
    }
    int total = 0;
    for (const LiveDataService::StreamRange &range : ranges)
        total += range.length;
    if (total > kStreamMaxBytes || ranges.size() > kStreamMaxRanges)
        ranges.clear();
    return ranges;
}

} // namespace

// Accepts any of three signs: the signature's prefix, a marker field on some page, or a signature
// of the second prefix that carries a recent enough date while the definition sets no
// InterWriteDelay. A date of 2026.01.22 is one day too early.
bool LiveDataService::isDralvexFirmware(const ini::IniFile &definition)
{
    const QString signature = definition.Signature.trimmed();
    if (signature.startsWith(QStringLiteral("Dralvex "), Qt::CaseInsensitive))
        return true;
    for (const auto &entry : definition.Pages) {
        for (const ini::IniField &field : entry.second.Fields) {
            if (field.Name == u"rebrandToDralvex")
                return true;
        }
    }
    if (!signature.startsWith(QStringLiteral("rusEFI "), Qt::CaseInsensitive))
        return false;
    if (definition.InterWriteDelay.has_value())
        return false;
    static const QRegularExpression datePattern(QStringLiteral("(20\\d\\d)\\.(\\d\\d)\\.(\\d\\d)"));
    const QRegularExpressionMatch match = datePattern.match(signature);
    if (!match.hasMatch())
        return false;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // An impossible date, such as month 13, matches the pattern but is rejected here.
    return date.isValid() && date >= QDate(2026, 1, 23);
}

// Rebuilds the plan when the asked channels or the demand changed, or when the plan is too old.
// The age limit lets channels that are no longer asked for drop out even if nothing else changed.
void LiveDataService::refreshRequestPlan()
{
    const int demand = m_demand.load();
    QStringList needed;
    {
        // The lock covers m_asked and its changed flag, and is released before the plan is built.
        QMutexLocker lock(&m_valuesLock);
        if (!m_askedChanged && demand == m_lastDemand && m_planTimer.isValid()
            && elapsed(m_planTimer) <= kPlanMaxAgeMs)
            return;
        m_askedChanged = false;
        const qint64 now = nowMs();
        for (auto it = m_asked.begin(); it != m_asked.end();) {
            if (it.value() >= now - kAskedWindowMs) {
                needed << it.key();
                ++it;
            } else {
                // erase() returns the next entry, so the iterator is advanced by hand only for
                // entries that stay.
                it = m_asked.erase(it);
            }
        }
    }
    m_lastDemand = demand;
    // Any demand other than 0 passes an empty list, which makes the plan read the whole block.
    buildRequestPlan(demand == 0 ? needed : QStringList());
}

// Turns channel names into byte pairs, derives the stream ranges and the polling blocks from the
// same pairs, and cuts the blocks into framed requests. An empty list, no definition or no offset
// support leads to a read of the whole block.
void LiveDataService::buildRequestPlan(QStringList needed)
{
    restart(m_planTimer);
    std::vector<BytePair> pairs;
    if (m_definition && m_offsetRequests && !needed.isEmpty()) {
        // These are read along with the asked channels, so a narrowed read still covers the
        // conditions of the triggered page refreshes.
        needed << QStringLiteral("hasCriticalError");
        for (const ini::IniPageRefresh &refresh : m_definition->TriggeredPageRefreshes)
            needed << refresh.Condition;
        QSet<QString> seen;
        while (!needed.isEmpty()) {
            const QString name = needed.takeLast();
            // Skipping names already handled also ends the walk when computed channels depend on
            // each other in a circle.
            if (seen.contains(name))
                continue;
            seen.insert(name);
            const auto computed = m_dependencies.constFind(name);
            // A computed channel adds no bytes of its own; the channels it depends on are queued
            // in its place.
            if (computed != m_dependencies.constEnd()) {
                needed << *computed;
                continue;
            }
            const ini::IniField *field = m_definition->OutputChannels.find(name);
            if (!field || field->Offset < 0 || field->Offset >= m_blockSize)
                continue;
            // The end is clipped to the block: a 4-byte channel at offset 98 of a 100-byte block
            // gives [98,100).
            pairs.emplace_back(field->Offset, qMin(m_blockSize, field->Offset + channelByteSize(field->DataType)));
        }
    }
    // Both merging steps below compare a pair with the last range alone, so they need this order.
    std::sort(pairs.begin(), pairs.end());

    const QList<StreamRange> ranges = streamRangesOf(pairs);
    // Equal ranges leave a running stream alone; different ones clear its active flag.
    if (ranges != m_streamRanges) {
        m_streamRanges = ranges;
        m_streamBytes = 0;
        for (const StreamRange &range : ranges)
            m_streamBytes += range.length;
        m_streamActive = false;
    }

    // Reading a small gap along saves a request. With a merge gap of 10, [0,2) and [11,13) become
    // [0,13), as 11 - 2 is below 10. Overlapping pairs give a negative difference and merge under
    // a gap of 0 too.
    std::vector<BytePair> blocks;
    for (const BytePair &pair : pairs) {
        if (!blocks.empty() && pair.first - blocks.back().second < m_mergeGap)
            blocks.back().second = qMax(blocks.back().second, pair.second);
        else
            blocks.push_back(pair);
    }
    if (blocks.empty())
        blocks.emplace_back(0, m_blockSize);

    m_requests.clear();
    const QString commandTemplate = m_definition ? m_definition->OchGetCommand : QString();
    // A step of 0 or less would keep the loop below from ending.
    const int step = qMax(1, m_maxRequestBytes);
    for (const auto &[start, end] : blocks) {
        // With a step of 100, the block [0,250) is read as 100, 100 and 50 bytes.
        for (int offset = start; offset < end; offset += step) {
            const int count = qMin(step, end - offset);
            QByteArray payload = expandOutputChannelCommand(commandTemplate, offset, count, m_bigEndian);
            if (payload.isEmpty()) {
                if (offset != 0)
                    continue;
                payload = QByteArrayLiteral("A");
            }
            m_requests.push_back({frameRequest(payload), offset, count});
        }
    }
}

// Expands the template to raw bytes in one pass. "O%2o%2c" with offset 256 and count 4,
// little-endian, gives the letter O and then 00 01 04 00.
QByteArray LiveDataService::expandOutputChannelCommand(const QString &commandTemplate, int offset, int count,
                                                       bool bigEndian)
{
    QString text = commandTemplate;
    // The escaped form goes first; replacing the shorter one first would leave its backslash
    // behind. The null character put in passes through the loop as one zero byte.
    text.replace(QStringLiteral("\\$tsCanId"), QString(QChar(0)));
    text.replace(QStringLiteral("$tsCanId"), QString(QChar(0)));
    QByteArray out;
    out.reserve(text.size() + 4);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // A backslash-x without two hex digits after it is not an escape and is copied as plain
        // characters.
        if (c == u'\\' && i + 3 < text.size() && text.at(i + 1) == u'x') {
            const int high = hexDigit(text.at(i + 2));
            const int low = hexDigit(text.at(i + 3));
            if (high >= 0 && low >= 0) {
                out.append(char(high * 16 + low));
                i += 4;
                continue;
            }
        }
        if (c == u'%' && i + 2 < text.size() && text.at(i + 1) == u'2') {
            const QChar letter = text.at(i + 2);
            if (letter == u'o' || letter == u'c') {
                appendNumber(out, letter == u'o' ? offset : count, bigEndian);
                i += 3;
                continue;
            }
        }
        out.append(char(c.unicode() & 0xFF));
        ++i;
    }
    return out;
}

QByteArray LiveDataService::frameRequest(const QByteArray &payload)
{
    return EcuCommandService::frameCommand(payload);
}

} // namespace vl::comms
