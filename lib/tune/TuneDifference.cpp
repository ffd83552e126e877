/*
 * Reports the fields of two tunes that would store different bytes, with texts, matrices and
 * previews to show them. diffTunes first reconciles fields that share storage, on copies, and then
 * walks the definition's pages in order. For each field the values and both scalings are gathered
 * in a Sides, the encoded bytes decide whether it differs, and only then is a record filled. Whole
 * tables yield a cell mask that serves both the decision and the display. The rounding and text
 * helpers pass numbers through the field's storage first, so the texts show what the field can
 * hold.
 */
#include "tune/TuneDifference.h"

#include "base/NumberText.h"
#include "tune/FixedText.h"
#include "tune/StorageOverlaps.h"
#include "tune/StorageType.h"
#include "tune/StoredBytes.h"
#include "tune/TuneCodec.h"

#include <QLatin1StringView>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cmath>

namespace vl::tune {
namespace {

// Used where two matrices are compared as numbers, without a mask of differing bytes. It is in
// user units.
constexpr double kCellTolerance = 0.0001;
// Most decimals a value text widens to.
constexpr int kWidestPrecision = 12;

// The two values of one field, the tunes they belong to and the scale and
// translate each tune gives the field.
struct Sides {
    // Null when the tune holds no value for the field. Sides only borrows the values, tunes and
    // definition, so it must not outlive them.
    const TuneValue *local;
    const TuneValue *remote;
    const Tune &localTune;
    const Tune &remoteTune;
    const ini::IniFile &definition;
    // Scale first, translate second. The two sides can differ here even when their values are
    // equal, because a scale formula may depend on other settings of the tune.
    Scaling localScaling;
    Scaling remoteScaling;
};

// Half a unit of the last shown digit: Digits 2 gives 0.005. With no digits declared it is 0.0001,
// not 0.5, so a small whole-number field is not taken for zero.
double fieldTolerance(const ini::IniField &field)
{
    return field.Digits > 0 ? 0.5 * std::pow(10.0, -field.Digits) : 0.0001;
}

bool isFinite(double value)
{
    return std::isfinite(value);
}

// An index outside the mask reads as unchanged, so a mask smaller than the matrix leaves the extra
// cells unmarked.
bool isChanged(const CellMask &changed, qsizetype index)
{
    return index >= 0 && size_t(index) < changed.size() && changed[size_t(index)];
}

QString fixed(double value, int precision)
{
    return QString::fromLatin1(fixedText(value, precision));
}

// The sign is chosen from the unrounded difference, so a positive one too small for two decimals
// still gets its plus. A negative one brings its own minus.
QString signedDelta(double difference)
{
    return difference > 0 ? QStringLiteral("+") + formatDelta(difference) : formatDelta(difference);
}

// Whether both sides hand the encoder the very same input: the same
// content under the same scale and translate, to the last bit. Such sides
// store the same bytes, so the comparison needs no encoding of them, which
// is what most fields of two tunes of one engine are.
bool sameInput(const TuneValue &a, const TuneValue &b, const Sides &sides)
{
    // Comparing bits rather than numbers tells -0 from +0, and lets two NaNs of the same payload
    // count as equal, which == would not.
    const auto sameBits = [](double x, double y) { return std::bit_cast<quint64>(x) == std::bit_cast<quint64>(y); };
    return sameBits(sides.localScaling.first, sides.remoteScaling.first)
           && sameBits(sides.localScaling.second, sides.remoteScaling.second) && sameContent(a, b);
}

bool isDifferent(const ini::IniField &field, const Sides &sides)
{
    if (!sides.local && !sides.remote)
        return false;
    // A missing value counts as zero: the field differs only when the side that has it holds
    // something other than zero.
    if (!sides.local || !sides.remote)
        return sides.local ? !isZeroValue(field, *sides.local, sides.localScaling)
                           : !isZeroValue(field, *sides.remote, sides.remoteScaling);
    if (sameInput(*sides.local, *sides.remote, sides))
        return false;
    return storesDifferently(field, {*sides.local, sides.localTune, sides.localScaling},
                             {*sides.remote, sides.remoteTune, sides.remoteScaling}, sides.definition);
}

// Flattens the rows back into one element list, the reverse of arrayMatrix, so mask indexes and
// matrix cells stay in the same order.
TuneValue elementsOf(const Matrix &matrix)
{
    TuneValue value;
    value.arrayValues = QList<double>();
    for (const QList<double> &row : matrix)
        value.arrayValues->append(row);
    return value;
}

// Which cells of the two matrices store different bytes, row after row.
CellMask changedCells(const ini::IniField &field, const Matrix &a, const Matrix &b, const Sides &sides)
{
    // Takes the matrices rather than the tunes' own lists, so a missing or short side is compared
    // with the zeros arrayMatrix filled in.
    return differingElements(field, {elementsOf(a), sides.localTune, sides.localScaling},
                             {elementsOf(b), sides.remoteTune, sides.remoteScaling}, sides.definition);
}

int countOf(const CellMask &changed)
{
    return int(std::count(changed.begin(), changed.end(), true));
}

// The field's table size: its first dimension the columns, its second the rows.
std::pair<int, int> tableSize(const ini::IniField &field)
{
    // Returned as rows, then columns: Shape {16, 12} gives 12 rows of 16. The shape must have at
    // least one dimension, which callers ensure by passing only shaped arrays.
    return {field.Shape.size() > 1 ? field.Shape[1] : 1, field.Shape[0]};
}

// The cells whose bytes differ, worked out once, when both sides hold the
// whole table of the field's shape: which cells differ then also tells
// whether the field does. Empty otherwise.
std::optional<CellMask> wholeTableCells(const ini::IniField &field, const Sides &sides)
{
    if (!sides.local || !sides.remote || !sides.local->arrayValues || !sides.remote->arrayValues)
        return std::nullopt;
    const auto [rows, cols] = tableSize(field);
    const qsizetype count = sides.local->arrayValues->size();
    // The product is taken in qsizetype so that large dimensions do not overflow int. Any other
    // element count leaves the decision to isDifferent.
    if (count != sides.remote->arrayValues->size() || count != qsizetype(rows) * qsizetype(cols))
        return std::nullopt;
    return differingElements(field, {*sides.local, sides.localTune, sides.localScaling},
                             {*sides.remote, sides.remoteTune, sides.remoteScaling}, sides.definition);
}

// `cells`, when given, are the cells found to differ already.
void fillArrayRecord(TuneDifference &record, const ini::IniField &field, const Sides &sides, const CellMask *cells)
{
    const TuneValue *local = sides.local;
    const TuneValue *remote = sides.remote;
    const auto [rows, cols] = tableSize(field);
    record.isArray = true;
    record.shape = QList<int>(field.Shape.begin(), field.Shape.end());
    // A side without a value becomes a matrix of zeros, so both optionals are set from here on and
    // can be dereferenced below.
    record.localArrayValues = arrayMatrix(local, rows, cols);
    record.remoteArrayValues = arrayMatrix(remote, rows, cols);
    const Matrix &a = *record.localArrayValues;
    const Matrix &b = *record.remoteArrayValues;
    const CellMask changed = cells ? *cells : changedCells(field, a, b, sides);
    record.differentCellCount = countOf(changed);
    // For arrays the two text members do not hold one side's value each: the first carries the
    // count of differing cells, the second the size, such as [12x16].
    record.localValue = QString::number(record.differentCellCount) + QStringLiteral(" cells differ");
    record.remoteValue = QStringLiteral("[%1x%2]").arg(rows).arg(cols);
    record.localTablePreview = tablePreview(a, changed);
    record.remoteTablePreview = tablePreview(b, changed);
    // Each list is built from its own side's view, so the same cell has opposite difference signs
    // in the two lists.
    record.localTableRows = tableRows(a, b, changed, rows, cols);
    record.remoteTableRows = tableRows(b, a, changed, rows, cols);
}

// The two texts of values whose bytes differ: a number finer than its
// digits shows as many more decimals as it takes to tell the two apart,
// and two options of the same label show their values after it.
void distinguishTexts(TuneDifference &record, const ini::IniField &field, const Sides &sides)
{
    if (record.localValue != record.remoteValue)
        return;
    if (field.Type == ini::IniFieldKind::Scalar) {
        // The stored numbers are compared, not the typed ones, so the added decimals show a
        // difference that is really in the bytes.
        const double local =
            quantize(field, sides.local ? sides.local->scalarValue.value_or(0.0) : 0.0, sides.localScaling);
        const double remote =
            quantize(field, sides.remote ? sides.remote->scalarValue.value_or(0.0) : 0.0, sides.remoteScaling);
        // With Digits 1, 14.72 and 14.74 both show as 14.7; precision 2 already separates them and
        // the loop stops. If twelve decimals do not tell them apart, the texts stay equal at that
        // precision.
        for (int precision = std::max(field.Digits, 0) + 1; precision <= kWidestPrecision; ++precision) {
            record.localValue = fixed(local, precision);
            record.remoteValue = fixed(remote, precision);
            if (record.localValue != record.remoteValue)
                return;
        }
    } else if (field.Type == ini::IniFieldKind::Bits) {
        const auto withValue = [](const QString &label, const TuneValue *value) {
            // A missing value shows as 0, in line with the rest of the comparison.
            const int bits = value ? value->bitsRawValue.value_or(0) : 0;
            return label + QStringLiteral(" (") + QString::number(bits) + u')';
        };
        record.localValue = withValue(record.localValue, sides.local);
        record.remoteValue = withValue(record.remoteValue, sides.remote);
    }
}

// The value texts and numeric difference of a field whose bytes differ.
void fillTextRecord(TuneDifference &record, const ini::IniField &field, const Sides &sides)
{
    record.localValue = fieldValueText(field, sides.local, sides.localScaling);
    record.remoteValue = fieldValueText(field, sides.remote, sides.remoteScaling);
    distinguishTexts(record, field, sides);
    double localNumber = 0;
    double remoteNumber = 0;
    // The difference is taken between the shown texts, so it agrees with what the reader sees. It
    // is not limited to scalars: option labels or strings that read as numbers get one too.
    if (parseDouble(record.localValue, localNumber) && parseDouble(record.remoteValue, remoteNumber)) {
        const double delta = localNumber - remoteNumber;
        // Texts can differ and still be the same number, such as 1.0 and 1. Such a record keeps
        // its texts but gets no difference or direction.
        if (delta == 0)
            return;
        record.scalarDifference = delta;
        // 1 means the local number is the larger.
        record.scalarChangeDirection = delta > 0 ? 1 : -1;
        record.scalarDifferenceText = signedDelta(delta);
    }
}

// An array whose shape cannot be laid out, or whose bytes do not fit its
// declared page, is never compared (the page codec never decodes it).
bool arrayShapeFits(const ini::IniFile &definition, const ini::IniPage &page, const ini::IniField &field)
{
    const std::optional<qint64> count = arrayElementCount(field);
    if (!count)
        return false;
    const int pageSize = declaredPageSize(definition, page);
    // A page without a declared size sets no limit. The element count fits in 32 bits and is
    // multiplied as a 64-bit number, so the byte length does not overflow.
    return pageSize <= 0 || spanFits(field.Offset, *count * TuneCodec().elementSize(field), pageSize);
}

} // namespace

// The field's own numbers, used by the overloads that are given no scaling. The difference report
// uses TuneCodec::scalingOf instead, which evaluates formulas on a tune.
static Scaling ownScaling(const ini::IniField &field)
{
    return {field.Scale, field.Translate};
}

// Gives the number the field would read back after storing the value. In an integer type with
// scale 0.1 and translate 0, 1.26 becomes raw 12.6, is stored as 13 and reads 1.3.
double storageRound(const ini::IniField &field, double value)
{
    return storageRound(field, value, ownScaling(field));
}

double storageRound(const ini::IniField &field, double value, Scaling scaling)
{
    const auto [scale, translate] = scaling;
    const StorageType type = storageTypeOf(field.DataType);
    // A scale of 0 cannot be divided by, so the value skips the raw conversion and only loses the
    // precision a single-precision field would cost it.
    if (scale == 0)
        return type == StorageType::F32 ? double(toSingle(value)) : value;
    return rawReading(storedRaw(type, value / scale - translate), scale, translate);
}

double quantize(const ini::IniField &field, double value)
{
    return quantize(field, value, ownScaling(field));
}

double quantize(const ini::IniField &field, double value, Scaling scaling)
{
    // NaN and infinity become 0 before any rounding, so neither reaches a value text through this
    // function.
    if (!isFinite(value))
        return 0;
    // A bits value is an option number, so scaling does not apply. Ties go to the even number: 2.5
    // gives 2.
    if (field.Type == ini::IniFieldKind::Bits)
        return roundHalfEven(value);
    return storageRound(field, value, scaling);
}

bool isZeroValue(const ini::IniField &field, const TuneValue &value)
{
    return isZeroValue(field, value, ownScaling(field));
}

bool isZeroValue(const ini::IniField &field, const TuneValue &value, Scaling scaling)
{
    const double tolerance = fieldTolerance(field);
    switch (field.Type) {
    case ini::IniFieldKind::Scalar: {
        // Zero itself goes through storage, since not every field can hold it: an unsigned type
        // with scale 1 and translate 40 would need raw -40, which is clamped. A field without a
        // scalar value is judged by that reading.
        double q = storageRound(field, 0.0, scaling);
        if (value.scalarValue)
            q = isFinite(*value.scalarValue) ? storageRound(field, *value.scalarValue, scaling) : 0.0;
        // A scalar exactly at the tolerance is not zero, while an array element exactly at it
        // still is.
        return std::fabs(q) < tolerance;
    }
    case ini::IniFieldKind::Bits:
        return value.bitsRawValue.value_or(0) == 0;
    case ini::IniFieldKind::Array:
        if (!value.arrayValues)
            return true;
        for (const double element : *value.arrayValues) {
            // Elements that are not finite are passed over, so an array of nothing but NaN counts
            // as zero.
            if (isFinite(element) && std::fabs(storageRound(field, element, scaling)) > tolerance)
                return false;
        }
        return true;
    case ini::IniFieldKind::String:
        return !value.stringValue || value.stringValue->isEmpty();
    }
    return true;
}

QString fieldValueText(const ini::IniField &field, const TuneValue *value)
{
    return fieldValueText(field, value, ownScaling(field));
}

QString fieldValueText(const ini::IniField &field, const TuneValue *value, Scaling scaling)
{
    // A missing value shows as 0 for every kind of field, strings included.
    if (!value)
        return QStringLiteral("0");
    switch (field.Type) {
    case ini::IniFieldKind::Bits: {
        const int bits = value->bitsRawValue.value_or(0);
        // The definition's label comes first, then the text the tune holds, then the bare number.
        // The tune's text is therefore seen only for a value that no option names.
        for (const ini::IniBitLabel &option : field.BitValues) {
            if (option.OptionValue == bits)
                return option.OptionText;
        }
        if (value->enumValue && !value->enumValue->isEmpty())
            return *value->enumValue;
        return QString::number(bits);
    }
    case ini::IniFieldKind::String:
        return value->stringValue.value_or(QString());
    case ini::IniFieldKind::Scalar:
        return fixed(quantize(field, value->scalarValue.value_or(0.0), scaling), field.Digits);
    // Arrays have no single value text; fillArrayRecord writes theirs.
    default:
        return QStringLiteral("0");
    }
}

QString formatDelta(double value)
{
    return fixed(value, 2);
}

// The result has exactly rows by cols cells whatever the value holds: missing elements stay 0,
// surplus ones are dropped and negative dimensions count as 0.
Matrix arrayMatrix(const TuneValue *value, int rows, int cols)
{
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    Matrix matrix(rows, QList<double>(cols, 0.0));
    if (!value || !value->arrayValues || cols <= 0)
        return matrix;
    const QList<double> &elements = *value->arrayValues;
    for (qsizetype r = 0; r < rows; ++r) {
        for (qsizetype c = 0; c < cols; ++c) {
            // Elements lie row after row: with 16 columns, row 2 and column 3 is element 35.
            const qsizetype index = r * cols + c;
            if (index < elements.size())
                matrix[r][c] = elements[index];
        }
    }
    return matrix;
}

// The mask has the layout of the first matrix. Cells the second one lacks stay unmarked, and so
// does a cell where either number is NaN, because that comparison is false.
CellMask apartCells(const Matrix &a, const Matrix &b)
{
    const qsizetype cols = a.isEmpty() ? 0 : a.front().size();
    CellMask changed(size_t(a.size() * cols), false);
    for (qsizetype r = 0; r < a.size() && r < b.size(); ++r) {
        for (qsizetype c = 0; c < cols && c < a[r].size() && c < b[r].size(); ++c)
            changed[size_t(r * cols + c)] = std::fabs(a[r][c] - b[r][c]) > kCellTolerance;
    }
    return changed;
}

QString tablePreview(const Matrix &a, const Matrix &b)
{
    return tablePreview(a, apartCells(a, b));
}

QList<TableDiffRow> tableRows(const Matrix &a, const Matrix &b, int rows, int cols)
{
    return tableRows(a, b, apartCells(a, b), rows, cols);
}

QString tablePreview(const Matrix &a, const CellMask &changed)
{
    if (a.isEmpty())
        return {};
    const qsizetype rows = a.size();
    const qsizetype cols = a.front().size();
    QStringList lines;
    // Shows at most the first 6 rows and 8 columns.
    for (qsizetype r = 0; r < std::min<qsizetype>(rows, 6); ++r) {
        QStringList cells;
        for (qsizetype c = 0; c < std::min<qsizetype>(cols, 8) && c < a[r].size(); ++c) {
            const QString text = fixed(a[r][c], 1).rightJustified(6, u' ');
            // The index uses the full column count, not the 8 shown, because the mask covers the
            // whole matrix.
            const bool marked = isChanged(changed, r * cols + c);
            // Padding keeps plain cells aligned; a marked cell drops it for the asterisks, so its
            // width follows its text.
            cells.append(marked ? u'*' + text.trimmed() + u'*' : text);
        }
        QString line = cells.join(u' ');
        if (cols > 8)
            line += QStringLiteral(" ...");
        lines.append(line);
    }
    QString preview = lines.join(QStringLiteral("\r\n"));
    // A table of 16 rows ends with a note of 10 more rows.
    if (rows > 6)
        preview += QStringLiteral("\n... (%1 more rows)\r\n").arg(rows - 6);
    return preview;
}

QList<TableDiffRow> tableRows(const Matrix &a, const Matrix &b, const CellMask &changed, int rows, int cols)
{
    // The mask is indexed by the matrix's real width, since cols may be smaller and would then
    // shift every row after the first.
    const qsizetype width = a.isEmpty() ? 0 : a.front().size();
    QList<TableDiffRow> result;
    for (int r = 0; r < rows && r < a.size(); ++r) {
        TableDiffRow row;
        row.rowIndex = r;
        for (int c = 0; c < cols && c < a[r].size(); ++c) {
            const double v = a[r][c];
            // A cell the other matrix lacks is compared with itself and gives a difference of 0.
            const double o = r < b.size() && c < b[r].size() ? b[r][c] : v;
            TableDiffCell cell;
            cell.value = fixed(v, 2);
            cell.difference = v - o;
            // The mask decides whether a cell is different, not the numeric difference, so byte
            // comparison and tolerance comparison can share this code.
            cell.isDifferent = isChanged(changed, r * width + c);
            if (cell.isDifferent) {
                cell.changeDirection = cell.difference > 0 ? 1 : -1;
                cell.differenceText = signedDelta(cell.difference);
            }
            row.cells.append(cell);
        }
        result.append(row);
    }
    return result;
}

namespace {

// Expects fields that share bytes to agree within each tune, which diffTunes arranges. The report
// follows the definition's page and field order.
std::vector<TuneDifference> diffConsistentTunes(const Tune &local, const Tune &remote, const ini::IniFile &definition)
{
    // Gathered once so that each field needs only a set lookup. Read-only fields and PC variables
    // are left out of the report.
    QSet<QString> readOnly;
    for (const ini::IniConstantExtension &extension : definition.ConstantExtensions) {
        if (extension.ExtensionType == ini::IniExtensionType::ReadOnly)
            readOnly.insert(extension.ConstantName);
    }

    const TuneCodec codec;
    std::vector<TuneDifference> report;
    for (const auto &[pageNumber, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable || readOnly.contains(field.Name))
                continue;
            const bool shapedArray = field.Type == ini::IniFieldKind::Array && !field.Shape.empty();
            // An array without a shape has no cells to show.
            if (field.Type == ini::IniFieldKind::Array && (!shapedArray || !arrayShapeFits(definition, page, field)))
                continue;
            // Each side is stored with the scale its own tune gives the field.
            const Sides sides{local.fields.find(field.Name), remote.fields.find(field.Name), local, remote,
                              definition, codec.scalingOf(field, local, definition),
                              codec.scalingOf(field, remote, definition)};
            std::optional<CellMask> cells;
            // Equal input is ruled out first to avoid encoding the table. When cells stays empty,
            // isDifferent decides instead.
            if (shapedArray && sides.local && sides.remote && !sameInput(*sides.local, *sides.remote, sides))
                cells = wholeTableCells(field, sides);
            const bool different =
                cells ? std::find(cells->begin(), cells->end(), true) != cells->end() : isDifferent(field, sides);
            if (!different)
                continue;

            TuneDifference record;
            record.fieldName = field.Name;
            record.category = QStringLiteral("Page ") + QString::number(pageNumber);
            // Passing the mask on spares a second encoding of the same table; null makes
            // fillArrayRecord work it out from the padded matrices.
            if (shapedArray)
                fillArrayRecord(record, field, sides, cells ? &*cells : nullptr);
            else
                fillTextRecord(record, field, sides);
            report.push_back(std::move(record));
        }
    }
    return report;
}

} // namespace

std::vector<TuneDifference> diffTunes(const Tune &local, const Tune &remote, const ini::IniFile &definition)
{
    return diffTunes(local, remote, definition, StorageOverlaps(definition));
}

std::vector<TuneDifference> diffTunes(const Tune &local, const Tune &remote, const ini::IniFile &definition,
                                      const StorageOverlaps &overlaps)
{
    // Fields that share bytes are compared as the bytes each side would
    // store: a side whose aliases disagree is read as its page images give it.
    if (overlaps.isEmpty())
        return diffConsistentTunes(local, remote, definition);
    // Reconciling changes a tune, so it is done on copies and the caller's tunes stay as they are.
    Tune consistentLocal = local;
    Tune consistentRemote = remote;
    overlaps.reconcile(consistentLocal, definition);
    overlaps.reconcile(consistentRemote, definition);
    return diffConsistentTunes(consistentLocal, consistentRemote, definition);
}

} // namespace vl::tune
