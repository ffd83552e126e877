/*
 * Decodes raw logger bytes into numbers, rows, intervals and composite entries. The decoders share
 * one unchecked big-endian reader, so each of them settles lengths before its loop starts.
 * rotateRing has to run before the records are decoded when the payload comes from a ring, as it
 * moves whole records. The decoders that take an error pointer clear it on entry and return an
 * empty result with a message on failure; the pointer may be null.
 */
#include "toothlog/FrameDecoding.h"

#include <cmath>

namespace vl::toothlog {
namespace {

void clearError(QString *error)
{
    if (error && !error->isEmpty())
        error->clear();
}

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// Big-endian read without checks; the caller has checked the range.
quint64 readBigEndian(const char *data, qsizetype width)
{
    quint64 value = 0;
    for (qsizetype i = 0; i < width; ++i)
        value = (value << 8) | static_cast<quint8>(data[i]);
    return value;
}

} // namespace

// A position above 2^31 - 1 turns negative in the signed cast and is refused, which also covers a
// negative position that a caller converted to unsigned.
quint64 readUnsignedBigEndian(const QByteArray &bytes, quint32 position, quint32 width)
{
    if (width < 1 || width > 8 || static_cast<qint32>(position) < 0)
        return 0;
    // The sum is formed in 64 bits so that it cannot wrap round and pass the test. With 10 bytes,
    // position 8 and width 2 fit, position 9 does not.
    if (quint64(position) + width > quint64(bytes.size()))
        return 0;
    return readBigEndian(bytes.constData() + position, width);
}

// With 20 bytes, records of 5 and address 10 there are 4 records and k is 2, so the result holds
// records 2, 3, 0, 1. Address 20 gives k = 4 % 4 = 0 and no change. The first guard also keeps
// both divisors above zero.
QByteArray rotateRing(const QByteArray &payload, int recordLength, int address)
{
    const qsizetype size = payload.size();
    if (recordLength <= 0 || size < recordLength)
        return payload;
    const qint64 records = size / recordLength;
    // Truncating division and remainder: a negative address gives k <= 0.
    const qint64 k = qint64(address / recordLength) % records;
    if (k <= 0)
        return payload;
    const qsizetype split = k * recordLength;
    const qsizetype whole = records * recordLength;
    QByteArray rotated;
    rotated.reserve(whole);
    rotated.append(payload.constData() + split, whole - split);
    rotated.append(payload.constData(), split);
    return rotated;
}

// An empty payload is valid and gives no rows, so callers must look at the error text, not at the
// row count, to detect failure.
RowTable decodeRecords(const QByteArray &payload, int recordLength, const QList<ScaledField> &fields,
                       QString *error)
{
    clearError(error);
    if (recordLength < 1 || recordLength > 8) {
        setError(error, QStringLiteral("Records longer than 8 bytes are not supported"));
        return {};
    }
    if (payload.size() % recordLength != 0) {
        setError(error, QStringLiteral("Incomplete logger record (expected multiples of %1 bytes)").arg(recordLength));
        return {};
    }
    const qint64 recordBits = 8LL * recordLength;
    for (const ScaledField &field : fields) {
        // This check keeps the shift by startBit below 64 in the loop further down. The sum is
        // widened first so that large bit numbers cannot overflow.
        if (field.bitCount < 1 || field.startBit < 0 || qint64(field.startBit) + field.bitCount > recordBits) {
            setError(error, QStringLiteral("Field %1 does not fit in a %2-byte record")
                                .arg(field.label, QString::number(recordLength)));
            return {};
        }
    }

    const qsizetype count = payload.size() / recordLength;
    RowTable rows;
    rows.reserveValues(count * fields.size());
    const char *data = payload.constData();
    Row row;
    row.reserve(fields.size());
    for (qsizetype r = 0; r < count; ++r) {
        // The whole record becomes one number, so bit 0 is the lowest bit of its last byte. In the
        // two-byte record 01 02, an 8-bit field at startBit 0 reads 2 and one at startBit 8 reads
        // 1.
        const quint64 value = readBigEndian(data + r * recordLength, recordLength);
        row.clear();
        for (const ScaledField &field : fields) {
            // Shifting a 64-bit value by 64 is undefined, so a full-width field gets its mask
            // directly. For 4 bits the mask is 15.
            const quint64 mask = field.bitCount >= 64 ? ~quint64(0) : (quint64(1) << field.bitCount) - 1;
            const quint64 raw = (value >> field.startBit) & mask;
            row.append((static_cast<double>(raw) + field.translate) * field.scale);
        }
        rows.append(row);
    }
    return rows;
}

QList<double> decodeToothLog(const QByteArray &bytes, double scale, double translate, QString *error)
{
    clearError(error);
    if (bytes.size() % 4 != 0 || !std::isfinite(scale) || !std::isfinite(translate) || scale <= 0) {
        setError(error, QStringLiteral("Invalid tooth interval format (expected 32-bit records)"));
        return {};
    }
    QList<double> intervals;
    intervals.reserve(bytes.size() / 4);
    bool anyNonZero = false;
    for (qsizetype at = 0; at < bytes.size(); at += 4) {
        const quint64 raw = readBigEndian(bytes.constData() + at, 4);
        anyNonZero = anyNonZero || raw != 0;
        const double interval = (static_cast<double>(raw) + translate) * scale;
        if (!std::isfinite(interval) || interval < 0) {
            setError(error, QStringLiteral("Invalid tooth interval (negative)"));
            return {};
        }
        intervals.append(interval);
    }
    // A log of zeros only counts as holding no data: the list is empty but no error is set. The
    // test looks at the raw values, so translate does not affect it.
    if (!anyNonZero)
        return {};
    return intervals;
}

QList<CompositeEntry> decodeCompositeLog(const QByteArray &bytes, QString *error)
{
    clearError(error);
    if (bytes.size() % 5 != 0) {
        setError(error, QStringLiteral("Incomplete tooth logger entry (expected multiples of 5 bytes)"));
        return {};
    }
    QList<CompositeEntry> entries;
    entries.reserve(bytes.size() / 5);
    quint32 lastCount = 0;
    for (qsizetype at = 0; at < bytes.size(); at += 5) {
        const auto count = static_cast<quint32>(readBigEndian(bytes.constData() + at, 4));
        const auto flags = static_cast<quint8>(bytes.at(at + 4));
        if (entries.isEmpty()) {
            entries.append({count, flags});
        } else {
            // The difference modulo 2^32, read as signed: a wrapped counter
            // moves on, a record that steps back is dropped.
            const auto step = static_cast<qint32>(count - lastCount);
            if (step < 0)
                continue;
            entries.append({entries.constLast().time + quint64(step), flags});
        }
        // Reached only for records that were kept, so a dropped one does not shift the base of the
        // next step.
        lastCount = count;
    }
    return entries;
}

double unitsToMicroseconds(const QString &units)
{
    const QString unit = units.trimmed().toLower();
    if (unit == QLatin1String("ms"))
        return 1000.0;
    if (unit == QLatin1String("s"))
        return 1000000.0;
    // Unknown or empty units are taken as microseconds already.
    return 1.0;
}

} // namespace vl::toothlog
