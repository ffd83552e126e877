// dump-mlg: an MLG log as a CSV document of its header, fields, records and markers.

#include "DumpMlg.h"
#include "DumpOutput.h"

#include "base/NumberText.h"
#include "mlg/MlgFile.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace vl::cli {
namespace {

QByteArray doubleText(double value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::fabs(value) > std::numeric_limits<double>::max())
        return value < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
    return json::formatDouble(value);
}

QByteArray floatText(float value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return value < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
    return json::formatFloat(value);
}

// The document is written as it is made: each line is assembled with a CR
// LF ending and every CR LF pair in it, also one inside a cell, becomes a
// single LF before it goes to the file. A pair never spans two lines, since
// each line ends in LF, so this is the same text as reducing the whole
// document at once.
class CsvDocument
{
public:
    explicit CsvDocument(const QString &path) : m_out(path) {}

    void line(QByteArrayView text)
    {
        QByteArray &out = m_out.text();
        const qsizetype start = out.size();
        out.append(text);
        out.append("\r\n");
        reduceLineEnds(out, start);
        m_out.flush();
    }

    int finish() { return m_out.finish(); }
    bool failed() const { return m_out.failed(); }

private:
    // Every CR LF pair from start on as a single LF, in place.
    static void reduceLineEnds(QByteArray &text, qsizetype start)
    {
        char *data = text.data();
        const qsizetype size = text.size();
        qsizetype to = start;
        for (qsizetype from = start; from < size; ++from) {
            if (data[from] == '\r' && from + 1 < size && data[from + 1] == '\n')
                continue;
            data[to++] = data[from];
        }
        text.truncate(to);
    }

    OutputFileStream m_out;
};

void appendHeader(CsvDocument &csv, const mlg::MlgFile &log)
{
    csv.line("# formatVersion=" + QByteArray::number(log.version));
    csv.line("# timestamp=" + QByteArray::number(log.timestamp));
    csv.line("# recordLength=" + QByteArray::number(log.recordLength));
    csv.line("# numLoggerFields=" + QByteArray::number(log.fieldCount));
    csv.line("# infoData=" + (log.info ? log.info->toUtf8() : QByteArray()));
    csv.line("# records=" + QByteArray::number(log.records.size()));
    csv.line("# markers=" + QByteArray::number(log.markers.size()));
}

void appendFields(CsvDocument &csv, const mlg::MlgFile &log)
{
    csv.line("[fields]");
    csv.line("index,dataType,name,units,displayStyle,scale,transform,digits,category,recordOffset,byteSize");
    for (int i = 0; i < log.fields.size(); ++i) {
        const mlg::MlgField &field = log.fields[i];
        const QByteArray cells[] = {
            QByteArray::number(i),
            QByteArray::number(field.dataType),
            csvField(field.name),
            csvField(field.units),
            QByteArray::number(field.displayStyle),
            floatText(field.scale),
            floatText(field.transform),
            QByteArray::number(field.digits),
            csvField(field.category),
            QByteArray::number(field.recordOffset),
            QByteArray::number(mlg::MlgFile::fieldSize(field.dataType)),
        };
        QByteArray row = cells[0];
        for (std::size_t c = 1; c < std::size(cells); ++c)
            row.append(',' + cells[c]);
        csv.line(row);
    }
}

void appendRecords(CsvDocument &csv, const mlg::MlgFile &log)
{
    csv.line("[records]");
    QByteArray row = "counter,timestampRaw,absoluteTimestamp";
    for (const mlg::MlgField &field : log.fields)
        row.append(',' + csvField(field.name));
    csv.line(row);
    // The fields that lie outside the record read 0: their cells are the
    // same in every row, so they are made once.
    QByteArray zeroCells;
    qsizetype zeroCount = -1;
    for (qsizetype r = 0; r < log.records.size() && !csv.failed(); ++r) {
        const mlg::MlgRecord record = log.records.at(r);
        row = QByteArray::number(record.counter) + ',' + QByteArray::number(record.timestamp) + ','
              + doubleText(record.time);
        for (const double value : record.values) {
            row.append(',');
            row.append(doubleText(value));
        }
        const qsizetype missing = qMax<qsizetype>(0, log.fields.size() - record.values.size());
        if (missing != zeroCount) {
            zeroCells = QByteArray(',' + doubleText(0)).repeated(missing);
            zeroCount = missing;
        }
        row.append(zeroCells);
        csv.line(row);
    }
}

void appendMarkers(CsvDocument &csv, const mlg::MlgFile &log)
{
    csv.line("[markers]");
    csv.line("counter,timestampRaw,absoluteTimestamp,message");
    for (const mlg::MlgMarker &marker : log.markers)
        csv.line(QByteArray::number(marker.counter) + ',' + QByteArray::number(marker.timestamp) + ','
                 + doubleText(marker.time) + ',' + csvField(marker.text));
}

} // namespace

int dumpMlg(const QStringList &args)
{
    mlg::MlgFile log;
    try {
        log = mlg::MlgFile::load(args.at(0));
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }
    if (log.truncated)
        std::fprintf(stderr, "WARNING: %s\n", log.truncationNote().toUtf8().constData());

    CsvDocument csv(args.at(1));
    appendHeader(csv, log);
    appendFields(csv, log);
    appendRecords(csv, log);
    appendMarkers(csv, log);
    return csv.finish();
}

} // namespace vl::cli
