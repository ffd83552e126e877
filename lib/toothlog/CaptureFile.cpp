#include "toothlog/CaptureFile.h"

#include <QRegularExpression>

namespace vl::toothlog {
namespace {

QString fieldsLine(const LoggerLayout &layout, const QList<DeltaColumn> &deltas, bool units)
{
    QStringList cells;
    for (const LoggerRecordField &record : layout.recordFields)
        cells.append(units ? record.field.units : record.field.label);
    for (const DeltaColumn &delta : deltas)
        cells.append(units ? delta.units : delta.label);
    return cells.join(QLatin1Char(','));
}

// The column of each field in the label line: the last cell equal to its
// label or, failing that, to its name, ignoring case; -1 where none is.
QList<int> fieldColumns(const QList<ScaledField> &fields, const QStringList &cells)
{
    auto lastCell = [&cells](const QString &text) {
        for (qsizetype i = cells.size() - 1; i >= 0; --i) {
            if (cells.at(i).trimmed().compare(text, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    };
    QList<int> columns;
    for (const ScaledField &field : fields) {
        const int byLabel = lastCell(field.label);
        columns.append(byLabel >= 0 ? byLabel : lastCell(field.name));
    }
    return columns;
}

bool readRow(const QStringList &cells, const QList<int> &columns, Row &row)
{
    row.clear();
    row.reserve(columns.size());
    for (int column : columns) {
        if (column >= cells.size())
            return false;
        bool ok = false;
        const double value = cells.at(column).trimmed().toDouble(&ok);
        if (!ok)
            return false;
        row.append(value);
    }
    return true;
}

} // namespace

QList<DeltaColumn> deltaColumns(const LoggerLayout &layout)
{
    static const QRegularExpression difference(
        QStringLiteral("^\\{?\\s*(\\w+)\\s*-\\s*pastValue\\(\\s*\\1\\s*,\\s*1\\s*\\)\\s*\\}?$"));
    QList<DeltaColumn> columns;
    for (const LoggerCalcField &calc : layout.calcFields) {
        const QRegularExpressionMatch match = difference.match(calc.expression.trimmed());
        if (!match.hasMatch())
            continue;
        for (qsizetype i = 0; i < layout.recordFields.size(); ++i) {
            if (layout.recordFields.at(i).field.name.compare(match.captured(1), Qt::CaseInsensitive) == 0)
                columns.append({calc.label.isEmpty() ? calc.name : calc.label, calc.units, int(i)});
        }
    }
    return columns;
}

QString captureNumber(double value)
{
    return QString::number(value, 'g', 12);
}

QByteArray captureHeader(const QString &firmware, const LoggerLayout &layout)
{
    const QList<DeltaColumn> deltas = deltaColumns(layout);
    const QString text = QStringLiteral("#Firmware: ") + firmware + QLatin1Char('\n')
                         + fieldsLine(layout, deltas, false) + QLatin1Char('\n') + fieldsLine(layout, deltas, true)
                         + QLatin1Char('\n');
    return text.toUtf8();
}

QByteArray captureFrame(const LoggerLayout &layout, const QList<Row> &rows, int mark)
{
    const QList<DeltaColumn> deltas = deltaColumns(layout);
    QString text;
    QStringList cells;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        cells.clear();
        for (double value : row)
            cells.append(captureNumber(value));
        for (const DeltaColumn &delta : deltas) {
            const qsizetype k = delta.sourceIndex;
            const bool previous = i > 0 && k < row.size() && k < rows.at(i - 1).size();
            cells.append(captureNumber(previous ? row.at(k) - rows.at(i - 1).at(k) : 0.0));
        }
        text += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    text += QStringLiteral("MARK ") + QString::number(mark).rightJustified(3, QLatin1Char('0')) + QLatin1Char('\n');
    return text.toUtf8();
}

QList<QList<Row>> readCaptureFrames(QIODevice &device, const LoggerLayout &layout, QString *error)
{
    if (error)
        error->clear();
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QList<QList<Row>>{};
    };
    const QList<ScaledField> fields = scaledFields(layout);
    QList<QList<Row>> frames;
    QList<Row> frame;
    QList<int> columns;
    bool haveLabels = false;
    bool anyRow = false;
    qint64 lineNumber = 0;
    Row row;
    while (!device.atEnd()) {
        const QByteArray raw = device.readLine(kMaxCaptureLineBytes + 1);
        ++lineNumber;
        if (raw.size() > kMaxCaptureLineBytes)
            return fail(QStringLiteral("Line %1 is not a row of numbers").arg(lineNumber));
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("Header:")))
            continue;
        if (line.startsWith(QLatin1String("MARK"))) {
            if (!frame.isEmpty())
                frames.append(std::exchange(frame, {}));
            continue;
        }
        const QStringList cells = line.split(QLatin1Char(','));
        if (!haveLabels) {
            haveLabels = true;
            columns = fieldColumns(fields, cells);
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (columns.at(i) < 0)
                    return fail(QStringLiteral("This file has no %1 column, so it is not a %2 capture")
                                    .arg(fields.at(i).label, layout.label));
            }
            continue;
        }
        if (readRow(cells, columns, row)) {
            frame.append(row);
            anyRow = true;
            continue;
        }
        if (anyRow)
            return fail(QStringLiteral("Line %1 is not a row of numbers").arg(lineNumber));
        // The units line.
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (columns.at(i) >= cells.size())
                continue;
            const QString unit = cells.at(columns.at(i)).trimmed();
            if (!unit.isEmpty() && !fields.at(i).units.isEmpty()
                && unit.compare(fields.at(i).units, Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("%1 is in %2 in this file, not %3, so it is not a %4 capture")
                                .arg(fields.at(i).label, unit, fields.at(i).units, layout.label));
        }
    }
    if (!frame.isEmpty())
        frames.append(frame);
    if (frames.isEmpty())
        return fail(QStringLiteral("This file has no records"));
    return frames;
}

} // namespace vl::toothlog
