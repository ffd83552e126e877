// dump-tunediff: the difference report of two raw tune images as JSON,
// image A as the local side and image B as the remote side.

#include "DumpTune.h"

#include "DumpOutput.h"
#include "InputFiles.h"
#include "TuneImage.h"

#include "tune/TuneCodec.h"
#include "tune/TuneDifference.h"

#include <exception>

namespace vl::cli {
namespace {

using json::JsonValue;

// An absent matrix comes back as a default-constructed JsonValue, while a matrix that is present
// but has no rows gives an empty array, so a reader of the report can tell the two apart. A matrix
// of 2 rows and 3 columns becomes an array of two arrays with three numbers each.
JsonValue matrixJson(const std::optional<tune::Matrix> &matrix)
{
    if (!matrix)
        return {};
    JsonValue rows = JsonValue::makeArray();
    for (const QList<double> &row : *matrix) {
        JsonValue cells = JsonValue::makeArray();
        for (const double value : row)
            cells.append(value);
        rows.append(std::move(cells));
    }
    return rows;
}

// Follows the same rule as matrixJson for an absent value. Each row becomes an object that keeps
// its own rowIndex, so a row is identified by that number and not by its position in the array.
JsonValue tableRowsJson(const std::optional<QList<tune::TableDiffRow>> &rows)
{
    if (!rows)
        return {};
    JsonValue array = JsonValue::makeArray();
    for (const tune::TableDiffRow &row : *rows) {
        JsonValue cells = JsonValue::makeArray();
        for (const tune::TableDiffCell &cell : row.cells) {
            JsonValue object = JsonValue::makeObject();
            object.insert(QStringLiteral("value"), cell.value);
            object.insert(QStringLiteral("isDifferent"), cell.isDifferent);
            object.insert(QStringLiteral("difference"), cell.difference);
            object.insert(QStringLiteral("differenceText"), cell.differenceText);
            // The direction is written as a number through an explicit int conversion, so the
            // numeric values behind it are part of the output format.
            object.insert(QStringLiteral("changeDirection"), int(cell.changeDirection));
            cells.append(std::move(object));
        }
        JsonValue object = JsonValue::makeObject();
        object.insert(QStringLiteral("rowIndex"), row.rowIndex);
        // The move empties the local cells array, which is harmless because the next row builds a
        // new one.
        object.insert(QStringLiteral("cells"), std::move(cells));
        array.append(std::move(object));
    }
    return array;
}

// Writes the same set of keys for scalar and array differences alike. Parts that do not apply are
// still inserted, with absent matrices and table rows going through the helpers above, so a
// consumer can rely on each key being there.
JsonValue differenceJson(const tune::TuneDifference &difference)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("fieldName"), difference.fieldName);
    object.insert(QStringLiteral("category"), difference.category);
    object.insert(QStringLiteral("localValue"), difference.localValue);
    object.insert(QStringLiteral("remoteValue"), difference.remoteValue);
    object.insert(QStringLiteral("scalarDifference"), difference.scalarDifference);
    object.insert(QStringLiteral("scalarDifferenceText"), difference.scalarDifferenceText);
    object.insert(QStringLiteral("scalarChangeDirection"), difference.scalarChangeDirection);
    object.insert(QStringLiteral("isArray"), difference.isArray);
    JsonValue shape = JsonValue::makeArray();
    for (const int dimension : difference.shape)
        shape.append(dimension);
    object.insert(QStringLiteral("shape"), std::move(shape));
    object.insert(QStringLiteral("localArrayValues"), matrixJson(difference.localArrayValues));
    object.insert(QStringLiteral("remoteArrayValues"), matrixJson(difference.remoteArrayValues));
    object.insert(QStringLiteral("differentCellCount"), difference.differentCellCount);
    object.insert(QStringLiteral("localTablePreview"), difference.localTablePreview);
    object.insert(QStringLiteral("remoteTablePreview"), difference.remoteTablePreview);
    // This text is derived here and not taken from the report: an array with 12 differing cells
    // gives "12 cells differ", a scalar gives an empty string.
    object.insert(QStringLiteral("diffSummary"),
                  difference.isArray ? QString::number(difference.differentCellCount) + QStringLiteral(" cells differ")
                                     : QString());
    object.insert(QStringLiteral("localTableRows"), tableRowsJson(difference.localTableRows));
    object.insert(QStringLiteral("remoteTableRows"), tableRowsJson(difference.remoteTableRows));
    return object;
}

} // namespace

// Expects four arguments: definition, image A, image B and output path. They are read with at(),
// which does not tolerate a missing entry, so the caller has to check the count first. Input that
// cannot be used returns 2; otherwise the result comes from reportError or writeJsonFile.
int dumpTuneDiff(const QStringList &args)
{
    const QString &iniPath = args.at(0);
    const QString &imageA = args.at(1);
    const QString &imageB = args.at(2);
    if (!requireFile(iniPath) || !requireFile(imageA) || !requireFile(imageB))
        return 2;

    // Declared outside the try block because it is written after it. An exception returns before
    // the write, so a half-filled report never reaches the output path.
    JsonValue document = JsonValue::makeObject();
    try {
        ini::IniFile definition;
        if (!loadDefinition(iniPath, definition))
            return 2;
        tune::PageImages pagesA;
        tune::PageImages pagesB;
        if (!sliceTuneImage(definition, imageA, pagesA) || !sliceTuneImage(definition, imageB, pagesB))
            return 2;
        // Both images are decoded by one codec with one definition, so a reported difference stems
        // from the image bytes and not from two differing layouts.
        const tune::TuneCodec codec;
        const tune::Tune tuneA = codec.decodePages(pagesA, definition);
        const tune::Tune tuneB = codec.decodePages(pagesB, definition);
        // The argument order fixes the sides: values of A land in the local keys and values of B
        // in the remote ones.
        const std::vector<tune::TuneDifference> report = tune::diffTunes(tuneA, tuneB, definition);

        document.insert(QStringLiteral("count"), qint64(report.size()));
        JsonValue differences = JsonValue::makeArray();
        for (const tune::TuneDifference &difference : report)
            differences.append(differenceJson(difference));
        document.insert(QStringLiteral("differences"), std::move(differences));
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }
    return writeJsonFile(document, args.at(3));
}

} // namespace vl::cli
