/*
 * Takes a raw frame through all stages to a finished LoggerFrame. decodeLoggerFrame checks sizes
 * and layout, lets applyHeader rotate the payload and find a multiplier, decodes the rows, scales
 * the tooth time column and hands over to completeFrame. That step reads only the layout and the
 * rows, and fills either entries or intervals according to the layout's type. The order matters:
 * rotation works on bytes, and the derived lists must see rows already scaled. A failure at any
 * stage discards the whole frame.
 */
#include "toothlog/LoggerFrameDecoding.h"

#include "toothlog/CompositeEntries.h"
#include "toothlog/FrameDecoding.h"

#include <cmath>

namespace vl::toothlog {
namespace {

struct HeaderEffects {
    QByteArray payload;
    double multiplier = 1.0;
};

// The position counts from the start of the whole frame, and bits within a byte are not singled
// out. Widths are whole bytes: 12 bits read 1 byte, 16 read 2 and 20 also read 2. A range outside
// the frame reads as 0.
quint64 readHeaderField(const QByteArray &data, const LoggerHeaderField &field)
{
    const int position = field.startBit / 8;
    const int width = field.bitCount < 16 ? 1 : field.bitCount / 8;
    return readUnsignedBigEndian(data, static_cast<quint32>(position), static_cast<quint32>(width));
}

// A ring address as the rotation takes it: a signed 32-bit number, the
// header value taken modulo 2^32.
int ringAddress(quint64 value)
{
    return static_cast<qint32>(static_cast<quint32>(value));
}

// Fields are read from the untouched frame, so rotating the payload does not change what later
// fields read. Names other than the three below have no effect.
HeaderEffects applyHeader(const LoggerLayout &layout, const QByteArray &data, QByteArray payload)
{
    HeaderEffects effects{std::move(payload), 1.0};
    for (const LoggerHeaderField &field : layout.headerFields) {
        const quint64 value = readHeaderField(data, field);
        if (field.name == QLatin1String("NextAddress"))
            effects.payload = rotateRing(effects.payload, layout.recordLength, ringAddress(value));
        else if (field.name == QLatin1String("LastAddress"))
            effects.payload = rotateRing(effects.payload, layout.recordLength,
                                         ringAddress(value + quint64(layout.recordLength)));
        else if (field.name == QLatin1String("Units"))
            effects.multiplier = value == 1 ? 100.0 : 1.0;
    }
    return effects;
}

QString completeComposite(const LoggerLayout &layout, LoggerFrame &frame)
{
    const QList<ScaledField> fields = scaledFields(layout);
    const QList<int> channels = channelFieldIndices(layout);
    QList<CompositeEntry> entries;
    const int timeField = timeFieldIndex(layout);
    if (timeField >= 0) {
        const ScaledField &time = fields.at(timeField);
        // Rows hold scaled values, so the counter range must be scaled too: 16 bits at scale 0.5
        // wrap at 32768. The field's translate is left out because it cancels in the difference
        // between two rows.
        const double wrap = std::ldexp(1.0, time.bitCount) * time.scale;
        entries = rowsToCompositeEntries(frame.rows, timeField, channels, unitsToMicroseconds(time.units), wrap);
    } else {
        const int toothField = toothTimeFieldIndex(layout);
        if (toothField < 0)
            return QStringLiteral("This composite logger has no Time or ToothTime field");
        // The tooth times summed up give each record's time.
        RowTable timed;
        timed.reserveValues(frame.rows.values().size() + frame.rows.size());
        Row extended;
        double sum = 0;
        for (const RowView row : frame.rows) {
            // Tooth times 100, 120 and 110 give the times 100, 220 and 330, so an entry stands at
            // the end of its own interval.
            sum += toothField < row.size() ? row.at(toothField) : 0.0;
            extended.clear();
            for (const double value : row)
                extended.append(value);
            extended.append(sum);
            timed.append(extended);
        }
        // The sum follows the decoded columns, so its index equals the number of fields. Being a
        // running total it has no range to wrap at, hence 0.
        entries = rowsToCompositeEntries(timed, int(fields.size()), channels,
                                         unitsToMicroseconds(fields.at(toothField).units), 0);
    }
    // A label without a visible channel gives -1. Without Trigger or PriLevel the entries stay as
    // they are; without SecLevel the primary events can still be widened.
    frame.entries = expandEventPulses(entries, channelPosition(layout, QStringLiteral("Trigger")),
                                      channelPosition(layout, QStringLiteral("PriLevel")),
                                      channelPosition(layout, QStringLiteral("SecLevel")));
    return {};
}

// The first column supplies the intervals, and its units come from the first record field. A value
// of 2.5 in "ms" becomes 2500.
QString completeIntervals(const LoggerLayout &layout, LoggerFrame &frame)
{
    const QString units = layout.recordFields.isEmpty() ? QString() : layout.recordFields.constFirst().field.units;
    const double factor = unitsToMicroseconds(units);
    frame.intervals.clear();
    // Rows of one value in microseconds are the intervals themselves: the
    // frame keeps one list for both.
    const bool sameList = factor == 1.0 && frame.rows.width() == 1;
    if (!sameList)
        frame.intervals.reserve(frame.rows.size());
    bool anyNonZero = false;
    // The loop runs even when the row values serve as the list, because it also rejects negative
    // or non-finite values and notes whether there is a value other than 0.
    for (const RowView row : frame.rows) {
        if (row.isEmpty())
            continue;
        const double value = row.constFirst();
        if (value < 0 || !std::isfinite(value)) {
            frame.intervals.clear();
            return QStringLiteral("Invalid tooth interval (negative)");
        }
        anyNonZero = anyNonZero || value != 0;
        if (!sameList)
            frame.intervals.append(value * factor);
    }
    // Rows of zeros only are a success with no intervals.
    if (!anyNonZero)
        frame.intervals.clear();
    else if (sameList)
        frame.intervals = frame.rows.values();
    return {};
}

} // namespace

QString completeFrame(const LoggerLayout &layout, LoggerFrame &frame)
{
    // The type is compared with exact case, and a word that is neither "csv" nor "composite" is
    // handled as an interval logger.
    if (layout.type == QLatin1String("csv"))
        return {};
    if (layout.type == QLatin1String("composite"))
        return completeComposite(layout, frame);
    return completeIntervals(layout, frame);
}

LoggerFrame decodeLoggerFrame(const LoggerLayout &layout, const QByteArray &data, QString *error)
{
    if (error && !error->isEmpty())
        error->clear();
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return LoggerFrame{};
    };
    // Widened to 64 bits so that two large lengths cannot overflow. Together with the layout check
    // below, which refuses negative lengths, it keeps payloadSize from going below 0.
    if (data.size() < qint64(layout.headerLength) + layout.footerLength)
        return fail(QStringLiteral("Truncated logger header/footer"));
    const QString invalid = validateLoggerLayout(layout);
    if (!invalid.isEmpty())
        return fail(invalid);

    const qsizetype payloadSize = data.size() - layout.headerLength - layout.footerLength;
    const HeaderEffects header = applyHeader(layout, data, data.mid(layout.headerLength, payloadSize));

    LoggerFrame frame;
    // A local text receives the decoder's message, so failure is noticed even when the caller
    // passed no error pointer.
    QString message;
    frame.rows = decodeRecords(header.payload, layout.recordLength, scaledFields(layout), &message);
    if (!message.isEmpty())
        return fail(message);
    const int toothField = toothTimeFieldIndex(layout);
    // The multiplier goes in after decoding and before completeFrame, so intervals and summed
    // times include it. With 100, a tooth time of 25 becomes 2500.
    if (header.multiplier != 1.0 && toothField >= 0) {
        frame.rows.scaleColumn(toothField, header.multiplier);
    }
    message = completeFrame(layout, frame);
    if (!message.isEmpty())
        return fail(message);
    return frame;
}

} // namespace vl::toothlog
