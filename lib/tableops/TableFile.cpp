/*
 * Writes a table as XML text and reads such text back into axes and a value grid. The writer
 * builds the bytes by hand, which fixes indentation and number form. The reader walks the elements
 * once, takes the dimensions from the table element and holds the later value list against them,
 * then makes its final checks after the walk. A failure at any check returns no data, so a caller
 * never receives a half-filled table.
 */
#include "tableops/TableFile.h"

#include "tableops/GridLayout.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

namespace vl::tableops {

namespace {

const char *const kNamespace = "urn:velmora:table:1.0";

// Gives up to 15 significant digits with a capital exponent sign, so 1e20 is written as 1E+20.
QByteArray number(double value)
{
    return QString::number(value, 'g', 15).replace(QLatin1Char('e'), QLatin1Char('E')).toUtf8();
}

QByteArray escaped(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

void appendNumberLines(QByteArray &out, const std::vector<double> &values)
{
    for (double value : values)
        out += "         " + number(value) + " \n";
}

bool allFinite(const std::vector<double> &values)
{
    for (double value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// A missing or malformed attribute becomes 0, which the range check at the end of readTableXml
// turns into an error.
int attributeInt(const QXmlStreamAttributes &attributes, const char *name)
{
    bool ok = false;
    const int value = attributes.value(QLatin1String(name)).toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QByteArray writeTableXml(const QString &xName, const QString &yName, const std::vector<double> &xBins,
                         const std::vector<double> &yBins, const ValueGrid &grid, const QString &writeDate)
{
    const QByteArray cols = QByteArray::number(grid.cols);
    const QByteArray rows = QByteArray::number(grid.rows);
    QByteArray out;
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out += QByteArray("<tableData xmlns=\"") + kNamespace + "\">\n";
    out += "   <bibliography author=\"Velmora\" company=\"Velmora - Modern ECU Calibration Software\" writeDate=\""
           + escaped(writeDate) + "\" />\n";
    out += "   <versionInfo fileFormat=\"1.0\" />\n";
    out += "   <table cols=\"" + cols + "\" rows=\"" + rows + "\">\n";
    out += "      <xAxis cols=\"" + cols + "\" name=\"" + escaped(xName) + "\">\n";
    appendNumberLines(out, xBins);
    out += "      </xAxis>\n";
    out += "      <yAxis name=\"" + escaped(yName) + "\" rows=\"" + rows + "\">\n";
    appendNumberLines(out, yBins);
    out += "      </yAxis>\n";
    out += "      <zValues cols=\"" + cols + "\" rows=\"" + rows + "\">\n";
    // The 64-bit counters keep r * cols from overflowing a 32-bit int. Positions beyond the end of
    // a short value array are written as 0, so the output has rows x cols numbers in any case.
    for (qint64 r = 0; r < grid.rows; ++r) {
        out += "         ";
        for (qint64 c = 0; c < grid.cols; ++c) {
            const std::size_t index = std::size_t(r * grid.cols + c);
            out += number(index < grid.values.size() ? grid.values[index] : 0.0) + ' ';
        }
        out += '\n';
    }
    out += "      </zValues>\n";
    out += "   </table>\n";
    out += "</tableData>\n";
    return out;
}

std::vector<double> parseNumberList(const QString &text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    std::vector<double> numbers;
    // Skipping a bad part shortens the result: "1 x 3" gives two numbers. For the values,
    // readTableXml notices this through its count check.
    for (const QString &part : text.split(whitespace, Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (ok)
            numbers.push_back(value);
    }
    return numbers;
}

std::optional<TableFileData> readTableXml(const QByteArray &bytes, QString *error)
{
    const auto fail = [error](const QString &message) -> std::optional<TableFileData> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // The size is tested before parsing, which bounds the work and memory that the input can
    // cause.
    if (bytes.size() > kTableFileReadLimit)
        return fail(QStringLiteral("Invalid table file: larger than 4 MiB"));

    TableFileData data;
    qint32 rows = 0;
    qint32 cols = 0;
    bool tableSeen = false;
    bool valuesSeen = false;
    QXmlStreamReader reader(bytes);
    // atEnd() also turns true on a parse error, so malformed input ends the loop and is reported
    // after it.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (name == u"table") {
            cols = attributeInt(reader.attributes(), "cols");
            rows = attributeInt(reader.attributes(), "rows");
            tableSeen = true;
        } else if (name == u"xAxis" || name == u"yAxis") {
            // The name must be fetched before readElementText(), which moves the reader on to the
            // end tag. That call also raises an error if the axis contains child elements.
            const QString axisName = reader.attributes().value(QLatin1String("name")).toString();
            const std::vector<double> numbers = parseNumberList(reader.readElementText());
            if (reader.hasError())
                break;
            if (!allFinite(numbers))
                return fail(QStringLiteral("Invalid table file: a breakpoint is not a finite number"));
            (name == u"xAxis" ? data.xName : data.yName) = axisName;
            (name == u"xAxis" ? data.x : data.y) = numbers;
        } else if (name == u"zValues") {
            std::vector<double> z = parseNumberList(reader.readElementText());
            if (reader.hasError())
                break;
            // The product is formed in 64 bits, since two large 32-bit attributes could overflow.
            // The dimensions are those of the table element read so far; with none before it, 0
            // values are expected.
            const qint64 expected = qint64(rows) * qint64(cols);
            if (qint64(z.size()) != expected) {
                return fail(QStringLiteral("Z values count mismatch: expected %1, got %2")
                                .arg(expected)
                                .arg(qint64(z.size())));
            }
            if (!allFinite(z))
                return fail(QStringLiteral("Invalid table file: a value is not a finite number"));
            data.grid = ValueGrid{rows, cols, std::move(z)};
            valuesSeen = true;
        }
    }
    // The parse error comes first, because a document cut short could also lack the elements
    // tested next and would then get a less exact message.
    if (reader.hasError())
        return fail(reader.errorString());
    if (!tableSeen)
        return fail(QStringLiteral("Invalid table file: no <table> element found"));
    if (!valuesSeen)
        return fail(QStringLiteral("Invalid table file: no <zValues> element found"));
    const ValueGrid &grid = data.grid;
    // The count check alone does not settle the dimensions: -2 rows and -3 columns would match six
    // values, and are refused here.
    if (grid.rows < 1 || grid.cols < 1 || grid.rows > kMaxAxisLength || grid.cols > kMaxAxisLength)
        return fail(QStringLiteral("Invalid table file: rows and cols must be 1 to %1").arg(kMaxAxisLength));
    return data;
}

QString tableFileDate(const QDateTime &utc)
{
    // Converting to UTC first makes the literal UTC in the label true for a date-time in another
    // zone. The C locale keeps day and month names English whatever the system language.
    return QLocale::c().toString(utc.toUTC(), QStringLiteral("ddd MMM dd HH:mm:ss 'UTC' yyyy"));
}

} // namespace vl::tableops
