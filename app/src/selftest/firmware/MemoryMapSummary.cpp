/*
 * Turns one block map into figures without touching anything else. The owner list is walked twice:
 * first up to the declared size for used bytes and gaps, then over its full length until a byte
 * lies outside its entry. The entry list supplies the unreferenced totals and the ranked text.
 */
#include "selftest/firmware/MemoryMapSummary.h"

#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int kBiggestShown = 6;

// Lengths 1 to 3 land in slots 0 to 2 and longer runs in slot 3, so a run of 9 counts in slot 3.
// Zero lengths arise between adjacent used bytes and are dropped.
void countGap(MemoryBlockSummary &summary, int length)
{
    if (length <= 0)
        return;
    ++summary.gaps[std::min(length, 4) - 1];
    summary.largestGap = std::max(summary.largestGap, length);
}

QString biggestUnreferenced(const QVariantList &fields)
{
    std::vector<std::pair<int, QString>> pairs;
    for (const QVariant &value : fields) {
        const QVariantMap field = value.toMap();
        if (!field.value(QStringLiteral("unreferenced")).toBool())
            continue;
        const int freeBytes = field.value(QStringLiteral("freeBytes")).toInt();
        const int bits = field.value(QStringLiteral("bits")).toInt();
        QString label = field.value(QStringLiteral("name")).toString();
        // An entry that frees no whole byte shows its bits instead, such as "flag, 3 bit (0)".
        if (bits != 0 && freeBytes == 0)
            label += QStringLiteral(", %1 bit").arg(bits);
        pairs.emplace_back(freeBytes, label);
    }
    // Stable, so entries of equal size keep their order in the block.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList shown;
    for (std::size_t i = 0; i < pairs.size() && i < kBiggestShown; ++i)
        shown.append(QStringLiteral("%1 (%2)").arg(pairs[i].second).arg(pairs[i].first));
    return shown.join(QStringLiteral(", "));
}

} // namespace

MemoryBlockSummary summarizeMemoryBlock(const QVariantMap &block)
{
    MemoryBlockSummary summary;
    const int declared = block.value(QStringLiteral("declaredSize")).toInt();
    const QVariantList fields = block.value(QStringLiteral("fields")).toList();
    const QVariantList owner = block.value(QStringLiteral("owner")).toList();

    const int bounded = std::min<qsizetype>(declared, owner.size());
    int run = 0;
    for (int byte = 0; byte < bounded; ++byte) {
        if (owner.at(byte).toInt() >= 0) {
            ++summary.used;
            countGap(summary, run);
            run = 0;
        } else {
            ++run;
        }
    }
    // A run that reaches the end has no used byte after it to close it.
    countGap(summary, run);
    summary.unused = declared - summary.used;

    for (const QVariant &value : fields) {
        const QVariantMap field = value.toMap();
        if (field.value(QStringLiteral("unreferenced")).toBool()) {
            ++summary.unreferencedEntries;
            summary.unreferencedBytes += field.value(QStringLiteral("freeBytes")).toInt();
        }
    }
    summary.biggestUnreferenced = biggestUnreferenced(fields);

    for (int byte = 0; byte < owner.size() && summary.uncoveredByte < 0; ++byte) {
        const int index = owner.at(byte).toInt();
        if (index < 0)
            continue;
        // An index past the entries yields an empty map with offset and length 0, so the byte is
        // reported as uncovered.
        const QVariantMap field = index < fields.size() ? fields.at(index).toMap() : QVariantMap();
        const int offset = field.value(QStringLiteral("offset")).toInt();
        const int length = field.value(QStringLiteral("length")).toInt();
        if (byte < offset || byte >= offset + length)
            summary.uncoveredByte = byte;
    }
    return summary;
}
