#include "toothlog/CaptureFile.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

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

bool isSkipped(const QString &line)
{
    return line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("Header:"));
}

// The numbers of the given columns of one line's cells (texts or bytes).
template <typename Cells>
bool rowFromCells(const Cells &cells, const QList<int> &columns, Row &row)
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

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// readRow on the bytes of a trimmed line of plain ASCII, where trimming and
// splitting bytes gives the cells the text would; no text is made.
bool readRowBytes(QByteArrayView line, const QList<int> &columns, int lastColumn, QList<QByteArrayView> &cells,
                  Row &row)
{
    cells.clear();
    qsizetype start = 0;
    while (cells.size() <= lastColumn) {
        const qsizetype comma = line.indexOf(',', start);
        cells.append(line.sliced(start, (comma < 0 ? line.size() : comma) - start));
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return rowFromCells(cells, columns, row);
}

// The most rows of width values each frame of the capture can hold, one
// entry per stretch of lines up to and including a mark line (the last one
// runs to the end): its lines long enough for such a row, which takes at
// least a digit and a comma per value, so that the room given takes at most
// 8 bytes for each 2 bytes of those lines. A mark line is told by its first
// bytes after ASCII blanks; this only sizes room, so a line the reader takes
// otherwise costs no more than a copy later. The device is put back where it
// was; empty for a device that cannot be read twice.
std::vector<quint32> frameRoom(QIODevice &device, qsizetype width)
{
    std::vector<quint32> room;
    const qint64 start = device.pos();
    if (device.isSequential() || width <= 0)
        return room;
    constexpr qint64 kBlock = 64 * 1024;
    QByteArray block(kBlock, Qt::Uninitialized);
    quint32 lines = 0;
    qint64 length = 0; // of the line so far, without its line feed
    char head[4];
    int headSize = 0;  // its first bytes after blanks, up to four
    bool blank = true; // nothing but blanks yet
    auto endLine = [&] {
        if (headSize == 4 && std::memcmp(head, "MARK", 4) == 0) {
            room.push_back(lines);
            lines = 0;
        } else if (length >= 2 * width - 1 && lines < std::numeric_limits<quint32>::max()) {
            ++lines;
        }
        length = 0;
        headSize = 0;
        blank = true;
    };
    for (;;) {
        const qint64 got = device.read(block.data(), kBlock);
        if (got <= 0)
            break;
        const char *p = block.constData();
        const char *end = p + got;
        while (p < end) {
            const char *feed = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            const char *stop = feed ? feed : end;
            length += stop - p;
            for (const char *c = p; c < stop && headSize < 4; ++c) {
                if (blank && (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\v' || *c == '\f'))
                    continue;
                blank = false;
                head[headSize++] = *c;
            }
            if (!feed)
                break;
            endLine();
            p = feed + 1;
        }
    }
    if (length > 0)
        endLine();
    room.push_back(lines);
    device.seek(start);
    return room;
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

QByteArray captureFrame(const LoggerLayout &layout, const RowTable &rows, qint64 mark)
{
    const QList<DeltaColumn> deltas = deltaColumns(layout);
    QString text;
    QStringList cells;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const RowView row = rows.at(i);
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

CaptureContinuation captureContinuation(QByteArrayView header, QByteArrayView head, QByteArrayView tail, qint64 size)
{
    CaptureContinuation at;
    at.sameCapture = size >= header.size() && head == header;
    if (!at.sameCapture)
        return at;
    if (size == header.size()) {
        at.wholeFrames = true;
        return at;
    }
    if (!tail.endsWith('\n'))
        return at;
    const QByteArrayView line = tail.first(tail.size() - 1).sliced(tail.first(tail.size() - 1).lastIndexOf('\n') + 1);
    if (!line.startsWith("MARK "))
        return at;
    const QByteArrayView digits = line.sliced(5);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return at;
    // The numbers go on from the last one and stay at the largest there
    // is; a reader ignores them.
    bool ok = false;
    const qint64 mark = digits.toByteArray().toLongLong(&ok);
    at.wholeFrames = true;
    at.nextMark = ok && mark < std::numeric_limits<qint64>::max() ? mark + 1 : std::numeric_limits<qint64>::max();
    return at;
}

namespace {

bool isMarkLine(QByteArrayView line)
{
    return line.trimmed().startsWith("MARK");
}

// Where the lines after the last mark line before the final line begin;
// -1 where no line before the final one is a mark line.
qsizetype afterLastMark(QByteArrayView lines)
{
    qsizetype end = lines.size(); // of the line looked at, its line feed excluded
    if (lines.endsWith('\n'))
        --end;
    auto lineStart = [&lines](qsizetype before) {
        while (before > 0 && lines.at(before - 1) != '\n')
            --before;
        return before;
    };
    qsizetype start = lineStart(end); // the final line's
    while (start > 0) {
        end = start - 1;
        start = lineStart(end);
        if (isMarkLine(lines.sliced(start, end - start)))
            return end + 1;
    }
    return -1;
}

} // namespace

CaptureLook lookAtCaptureEnd(QByteArrayView header, qint64 size, const CaptureBytes &read)
{
    CaptureLook look;
    const qint64 after = std::max<qint64>(0, size - header.size());
    const qint64 most = std::min(after, kCaptureLookBytes);
    constexpr qint64 kFirstPiece = 16 * 1024;
    for (qint64 count = std::min(after, kFirstPiece);; count = std::min(most, count * 8)) {
        const QByteArray end = read(size - count, count);
        if (end.size() != count) {
            look.readFailed = true;
            return look;
        }
        // Bytes that begin right after the header begin with a whole line.
        const bool fromHeader = count == after;
        const qsizetype feed = fromHeader ? -1 : end.indexOf('\n');
        const qsizetype cut = fromHeader ? 0 : feed < 0 ? end.size() : feed;
        const qsizetype whole = fromHeader ? 0 : std::min(end.size(), cut + 1);
        const qsizetype frame = afterLastMark(QByteArrayView(end).sliced(whole));
        if (frame < 0 && fromHeader) {
            look.text = header.toByteArray() + end;
            return look;
        }
        if (frame < 0 && count < most)
            continue;
        // The last frame, or as much of it as the bytes hold: the part of
        // a line they begin with only where it is too long for a row.
        const qsizetype from = frame >= 0 ? whole + frame : cut >= kMaxCaptureLineBytes ? 0 : whole;
        look.text = header.toByteArray();
        look.text += QByteArrayView(end).sliced(from);
        look.endLines = look.text.count('\n') + (look.text.endsWith('\n') ? 0 : 1);
        return look;
    }
}

qint64 smallestCaptureFrameBytes(const LoggerLayout &layout, qint64 mark)
{
    const qint64 values = layout.recordFields.size() + deltaColumns(layout).size();
    const qint64 row = std::max<qint64>(1, values) * 2; // a digit and a comma or the line feed each
    const qint64 digits = std::max<qint64>(3, QByteArray::number(std::max<qint64>(0, mark)).size());
    return row + qint64(sizeof("MARK ") - 1) + digits + 1;
}

bool readCaptureLine(QIODevice &device, QByteArray &line)
{
    // Pieces of the line go through a small buffer, so a short line costs
    // no more than its own length.
    constexpr qint64 kPiece = 4096;
    char piece[kPiece];
    line.truncate(0);
    while (line.size() <= kMaxCaptureLineBytes) {
        const qint64 room = std::min<qint64>(kPiece, kMaxCaptureLineBytes + 2 - line.size());
        const qint64 count = device.readLine(piece, room);
        if (count <= 0)
            break;
        line.append(piece, count);
        if (piece[count - 1] == '\n')
            break;
    }
    return !line.isEmpty();
}

QString captureLabelsLine(QIODevice &device)
{
    QString labels;
    QByteArray raw;
    while (readCaptureLine(device, raw)) {
        const QString text = QString::fromUtf8(raw).trimmed();
        if (isSkipped(text) || text.startsWith(QLatin1String("MARK")))
            continue;
        labels = text;
        break;
    }
    device.seek(0);
    return labels;
}

bool readCaptureFrames(QIODevice &device, const LoggerLayout &layout,
                       const std::function<void(RowTable &&frame)> &frameRead, QString *error, qint64 endLines)
{
    if (error)
        error->clear();
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const QList<ScaledField> fields = scaledFields(layout);
    const std::vector<quint32> room = frameRoom(device, fields.size());
    // Of the last lines of a file, rows and frames came before them, and
    // only the header's own units line follows its labels.
    const bool fileEnd = endLines > 0;
    auto notARow = [&](qint64 number) {
        const QString line = fileEnd ? QStringLiteral("Line %1 from the end").arg(endLines - number + 1)
                                     : QStringLiteral("Line %1").arg(number);
        return fail(QStringLiteral("%1 is not a row of numbers").arg(line));
    };
    size_t stretch = 0; // mark lines passed
    bool anyFrame = fileEnd;
    RowTable frame;
    // A frame's first row gives it the room of its stretch of lines.
    auto addRow = [&](const Row &row) {
        if (frame.isEmpty() && stretch < room.size())
            frame.reserveValues(qsizetype(room[stretch]) * fields.size());
        frame.append(row);
    };
    QList<int> columns;
    bool haveLabels = false;
    bool anyRow = false;
    qint64 lineNumber = 0;
    qint64 labelsLine = 0;
    Row row;
    QByteArray raw;
    QList<QByteArrayView> byteCells;
    int lastColumn = 0;
    while (readCaptureLine(device, raw)) {
        ++lineNumber;
        if (raw.size() > kMaxCaptureLineBytes)
            return notARow(lineNumber);
        // Rows, nearly every line of a capture, are read from the bytes;
        // any other line, and a row that does not read so, as text.
        if (haveLabels && isAscii(raw)) {
            const QByteArrayView bytes = QByteArrayView(raw).trimmed();
            if (!bytes.isEmpty() && !bytes.startsWith('#') && !bytes.startsWith("Header:")
                && !bytes.startsWith("MARK") && readRowBytes(bytes, columns, lastColumn, byteCells, row)) {
                addRow(row);
                anyRow = true;
                continue;
            }
        }
        const QString line = QString::fromUtf8(raw).trimmed();
        if (isSkipped(line))
            continue;
        if (line.startsWith(QLatin1String("MARK"))) {
            ++stretch;
            if (!frame.isEmpty()) {
                anyFrame = true;
                frameRead(std::exchange(frame, {}));
            }
            continue;
        }
        const QStringList cells = line.split(QLatin1Char(','));
        if (!haveLabels) {
            haveLabels = true;
            labelsLine = lineNumber;
            columns = fieldColumns(fields, cells);
            lastColumn = columns.isEmpty() ? 0 : *std::max_element(columns.cbegin(), columns.cend());
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (columns.at(i) < 0)
                    return fail(QStringLiteral("This file has no %1 column, so it is not a %2 capture")
                                    .arg(fields.at(i).label, layout.label));
            }
            continue;
        }
        if (rowFromCells(cells, columns, row)) {
            addRow(row);
            anyRow = true;
            continue;
        }
        if (anyRow || (fileEnd && lineNumber != labelsLine + 1))
            return notARow(lineNumber);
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
    if (!frame.isEmpty()) {
        anyFrame = true;
        frameRead(std::move(frame));
    }
    if (!anyFrame)
        return fail(QStringLiteral("This file has no records"));
    return true;
}

QList<RowTable> readCaptureFrames(QIODevice &device, const LoggerLayout &layout, QString *error)
{
    QList<RowTable> frames;
    if (!readCaptureFrames(device, layout, [&frames](RowTable &&frame) { frames.append(std::move(frame)); }, error))
        return {};
    return frames;
}

} // namespace vl::toothlog
