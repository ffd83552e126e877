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

class CsvDocument
{
public:
    void line(const QByteArray &text)
    {
        m_text.append(text);
        m_text.append("\r\n");
    }

    // Every line ends in CR LF while it is built; the finished document has
    // each CR LF pair, also one inside a cell, as a single LF.
    QByteArray finished() &&
    {
        m_text.replace("\r\n", "\n");
        return std::move(m_text);
    }

private:
    QByteArray m_text;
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
    QByteArray head = "counter,timestampRaw,absoluteTimestamp";
    for (const mlg::MlgField &field : log.fields)
        head.append(',' + csvField(field.name));
    csv.line(head);
    for (const mlg::MlgRecord &record : log.records) {
        QByteArray row = QByteArray::number(record.counter) + ',' + QByteArray::number(record.timestamp) + ','
                         + doubleText(record.time);
        for (const double value : record.values)
            row.append(',' + doubleText(value));
        // The fields that lie outside the record read 0.
        for (qsizetype i = record.values.size(); i < log.fields.size(); ++i)
            row.append(',' + doubleText(0));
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

    CsvDocument csv;
    appendHeader(csv, log);
    appendFields(csv, log);
    appendRecords(csv, log);
    appendMarkers(csv, log);
    return writeOutputFile(std::move(csv).finished(), args.at(1));
}

} // namespace vl::cli
