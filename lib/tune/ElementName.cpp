/*
 * Turns an element's storage index into a name, either in bracket form or in words that follow how
 * a table or curve is drawn. CellNames::of looks the field up in the tune, placeOf picks the table
 * or curve that shows it, and the resulting Place carries the title, the position and the axis
 * elements whose numbers axisWords then reads. Where no place is found, the name falls back on
 * elementName. With another side given, the axes are read a second time from a merged tune, and
 * both readings appear only where their wording differs.
 */
#include "tune/ElementName.h"

#include "ini/AxisLabel.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace vl::tune {

// Storage runs row by row, so with 16 columns index 18 is row 1, col 2. The test on columns also
// guards the division, and the index itself is not checked against the size.
QString elementName(const QString &name, qint64 index, qint64 columns, qint64 rows)
{
    if (columns > 0 && rows > 1)
        return QStringLiteral("%1[row %2, col %3]").arg(name, QString::number(index / columns), QString::number(index % columns));
    return QStringLiteral("%1[%2]").arg(name, QString::number(index));
}

QString elementName(const ini::IniField &field, qint64 index)
{
    if (field.Type != ini::IniFieldKind::Array)
        return field.Name;
    // Shape holds the column count first and the row count second. A single dimension counts as
    // one row, so such an element is named by its index alone.
    const qint64 columns = field.Shape.empty() ? 0 : field.Shape[0];
    const qint64 rows = field.Shape.size() >= 2 ? field.Shape[1] : 1;
    return elementName(field.Name, index, columns, rows);
}

QString elementName(const TuneValue &value, qint64 index)
{
    if (!value.arrayValues)
        return value.name;
    // A value without a column count or a row count is named by the plain index, even if the
    // definition gives the field a shape.
    return elementName(value.name, index, value.cols.value_or(0), value.rows.value_or(1));
}

namespace {

std::optional<double> axisNumber(const Tune &tune, const QString &axis, qint64 at)
{
    // An axis that is unnamed, absent from the tune, not an array or too short gives no number,
    // and axisWords then leaves that axis out.
    const TuneValue *value = axis.isEmpty() ? nullptr : tune.fields.find(axis);
    if (!value || !value->arrayValues || at < 0 || at >= value->arrayValues->size())
        return std::nullopt;
    return value->arrayValues->at(qsizetype(at));
}

// The units an axis field reads in on one side (a units formula reads that
// side's settings); none where the label already says them ("RPM 700").
QString axisUnits(const TuneLookup &lookup, const QString &axis, const QString &label)
{
    const ini::IniField *field = lookup.find(axis).field;
    if (!field)
        return {};
    // A units formula that is not empty takes precedence over the fixed units. It is evaluated
    // through the given side's lookup, so the two sides can show different units for one axis.
    const QString units = (field->UnitsExpression && !field->UnitsExpression->isEmpty()
                               ? lookup.evaluateText(*field->UnitsExpression)
                               : field->Units)
                              .trimmed();
    return units.compare(label, Qt::CaseInsensitive) == 0 ? QString() : units;
}

QString titleOf(const QString &title, const QString &field)
{
    return title.trimmed().isEmpty() ? field : title.trimmed();
}

// A curve can draw several lines over one X axis, so the field may be its main Y values or one of
// the additional ones.
bool curveShows(const ini::IniCurve &curve, const QString &field)
{
    if (curve.YBinVariable == field)
        return true;
    return std::any_of(curve.AdditionalYBins.begin(), curve.AdditionalYBins.end(),
                       [&](const ini::IniCurveYBin &line) { return line.Variable == field; });
}

} // namespace

CellNames::CellNames(const ini::IniFile &definition, const Tune &tune, tableops::GridOrientation drawn,
                     const ComparedSide &other)
    : m_definition(definition), m_tune(tune), m_drawn(drawn), m_shown(ini::tablesAndCurvesByMenus(definition)),
      m_lookup(definition, tune), m_mineWords(other.mine),
      m_theirWords(other.theirs)
{
    // The other side's fields are copied here, so the map that other points to is needed only
    // during construction. Without it both m_other and m_otherLookup stay null.
    if (!other.fields)
        return;
    m_other = std::make_unique<Tune>();
    // Starting from this side's fields gives the second lookup a value for settings the other side
    // lacks, which units formulas may read.
    m_other->fields = tune.fields;
    for (const auto &[name, value] : *other.fields)
        m_other->fields.insertOrAssign(name, value);
    m_otherLookup = std::make_unique<TuneLookup>(m_lookup, *m_other);
}

// Where the first table or curve the menus show with the field as its
// values draws the element, and the axes it lies at; else the first that
// shows the field as an axis, where the axis draws it.
std::optional<CellNames::Place> CellNames::placeOf(const QString &field, const TuneValue &value, qint64 index) const
{
    // Relies on value holding an array, which of() checks before it calls.
    if (index < 0 || index >= value.arrayValues->size())
        return std::nullopt;
    for (const ini::ShownTarget &target : m_shown) {
        const ini::IniTable *table = tableOf(target);
        const ini::IniCurve *curve = curveOf(target);
        // tableCell divides by the column count, so a value without a usable one is passed over
        // here and the search goes on.
        if (table && table->ZBinVariable == field && value.cols && *value.cols >= 1)
            return tableCell(*table, value, index);
        if (curve && curveShows(*curve, field))
            return curvePoint(*curve, field, index);
    }
    // This second pass starts only after no target showed the field as its values, so a table
    // using it as an axis cannot win merely by standing earlier in the menus.
    for (const ini::ShownTarget &target : m_shown) {
        const ini::IniTable *table = tableOf(target);
        const ini::IniCurve *curve = curveOf(target);
        if (table && (table->XBinVariable == field || table->YBinVariable == field)) {
            // axisPoint gives nothing when the table does not reach this index; a later table or
            // curve may still show the point.
            if (std::optional<Place> place = axisPoint(*table, field, index))
                return place;
        }
        if (curve && curve->XBinVariable == field) {
            Place place;
            place.title = titleOf(curve->Title, field);
            const QString label = ini::axisLabelShown(curve->ColumnLabels.value(0));
            place.where = QStringLiteral("%1 axis, point %2").arg(label.isEmpty() ? QStringLiteral("X") : label).arg(index + 1);
            return place;
        }
    }
    return std::nullopt;
}

// Gives null for a target of another kind, as curveOf does, so callers can ask for both and at
// most one is set.
const ini::IniTable *CellNames::tableOf(const ini::ShownTarget &target) const
{
    return target.kind == ini::ShownTarget::Kind::Table ? m_definition.Tables.find(target.id) : nullptr;
}

const ini::IniCurve *CellNames::curveOf(const ini::ShownTarget &target) const
{
    return target.kind == ini::ShownTarget::Kind::Curve ? m_definition.Curves.find(target.id) : nullptr;
}

CellNames::Place CellNames::tableCell(const ini::IniTable &table, const TuneValue &value, qint64 index) const
{
    const qint64 columns = *value.cols;
    // A missing row count is worked out from the array: 12 values in 4 columns make 3 rows. In
    // that table index 6 is x 2, y 1.
    const qint64 rows = std::max<qint64>(value.rows.value_or(value.arrayValues->size() / columns), 1);
    const qint64 x = index % columns;
    const qint64 y = index / columns;
    const tableops::GridLayout layout{int(rows), int(columns), m_drawn};
    // x and y remain storage positions for reading the axis arrays below; only the words use the
    // drawn position, which swapping or reversing the axes changes.
    const tableops::GridLayout::GridPosition drawnAt = layout.toGrid(double(y), double(x));
    const QString row = QStringLiteral("row %1 from the top").arg(qint64(drawnAt.row));
    const QString column = QStringLiteral("column %1").arg(qint64(drawnAt.col));
    Place place;
    place.title = titleOf(table.Title, table.ZBinVariable);
    // A table drawn with a single row is named by its column alone and one with a single column by
    // its row, since the other number would tell nothing. If both apply, the column is used.
    place.where = layout.gridRowCount() <= 2      ? column
                  : layout.gridColumnCount() <= 2 ? row
                                                  : QStringLiteral("%1, %2").arg(row, column);
    place.axes = {table.XBinVariable};
    place.labels = {table.XyLabels.value(0)};
    place.at = {x};
    // With a single row there is no second axis to place the cell on, so only X is listed. The
    // lists axes, labels and at must stay equally long, because axisWords walks them by one index.
    if (rows > 1) {
        place.axes.append(table.YBinVariable);
        place.labels.append(table.XyLabels.value(1));
        place.at.append(y);
    }
    return place;
}

// Only the X axis is recorded, and its element has the same index as the point, whichever of the
// curve's lines the field is.
CellNames::Place CellNames::curvePoint(const ini::IniCurve &curve, const QString &field, qint64 index) const
{
    Place place;
    place.title = titleOf(curve.Title, field);
    place.where = QStringLiteral("point %1").arg(index + 1);
    place.axes = {curve.XBinVariable};
    place.labels = {curve.ColumnLabels.value(0)};
    place.at = {index};
    return place;
}

// A point of a table's axis where the table draws it: the axis that runs
// across counted from the left, the one down the side from the
// top, as the table is drawn (swapped, reversed). The table's size is its
// values' shape, else its axes' lengths.
std::optional<CellNames::Place> CellNames::axisPoint(const ini::IniTable &table, const QString &field, qint64 index) const
{
    const auto length = [this](const QString &name) -> qint64 {
        const TuneValue *axis = name.isEmpty() ? nullptr : m_tune.fields.find(name);
        return axis && axis->arrayValues ? axis->arrayValues->size() : 0;
    };
    const TuneValue *values = m_tune.fields.find(table.ZBinVariable);
    const bool shaped = values && values->arrayValues && values->cols && *values->cols >= 1;
    const qint64 columns = shaped ? *values->cols : length(table.XBinVariable);
    const qint64 rows = shaped ? std::max<qint64>(values->rows.value_or(1), 1)
                               : std::max<qint64>(length(table.YBinVariable), 1);
    const bool isX = table.XBinVariable == field;
    // An axis array can be longer than the table: with 12 columns, index 14 of a 16-element X axis
    // is not drawn and gets no place. The length limits are tested before the sizes are narrowed
    // to int.
    if (index >= (isX ? columns : rows) || columns > tableops::kMaxAxisLength || rows > tableops::kMaxAxisLength)
        return std::nullopt;
    const tableops::GridLayout layout{int(rows), int(columns), m_drawn};
    // The other coordinate can be 0, since only the one along this axis goes into the words.
    const tableops::GridLayout::GridPosition drawnAt =
        isX ? layout.toGrid(0, double(index)) : layout.toGrid(double(index), 0);
    // X runs across unless the drawing swaps the axes, and Y runs across only when it does.
    const bool runsAcross = isX != m_drawn.flipXy;
    const QString label = ini::axisLabelShown(table.XyLabels.value(isX ? 0 : 1));
    // An axis without a label is named X or Y, as a curve's is: where it
    // runs across, the top or the bottom, is another preference of the view.
    const QString axis = QStringLiteral("%1 axis").arg(!label.isEmpty() ? label
                                                       : isX            ? QStringLiteral("X")
                                                                        : QStringLiteral("Y"));
    // The axes stay empty, so axisWords gives no text and of() ends the name after the position.
    Place place;
    place.title = titleOf(table.Title, table.ZBinVariable);
    place.where = runsAcross ? QStringLiteral("%1, point %2 from the left").arg(axis).arg(qint64(drawnAt.col))
                               : QStringLiteral("%1, point %2 from the top").arg(axis).arg(qint64(drawnAt.row));
    return place;
}

// "RPM 1500, Fuel Load 60 kPa": the numbers of the axes as one side holds
// them, each by the table's label (else the axis field's name).
QString CellNames::axisWords(const Tune &side, const TuneLookup &lookup, const Place &place) const
{
    QStringList words;
    for (qsizetype i = 0; i < place.axes.size(); ++i) {
        const std::optional<double> number = axisNumber(side, place.axes.at(i), place.at.at(i));
        if (!number)
            continue;
        const QString label = ini::axisLabelShown(place.labels.value(i));
        const QString shown = label.isEmpty() ? place.axes.at(i) : label;
        const QString units = axisUnits(lookup, place.axes.at(i), shown);
        // Numbers are written with up to 10 significant digits and no padding, so 1500 stays
        // "1500". Passing both texts in one arg call keeps a percent sequence in the label from
        // being taken for a placeholder.
        QString text = QStringLiteral("%1 %2").arg(shown, QString::number(*number, 'g', 10));
        if (!units.isEmpty())
            text += QLatin1Char(' ') + units;
        words.append(text);
    }
    return words.join(QStringLiteral(", "));
}

QString CellNames::of(const QString &field, qint64 index) const
{
    // Each step needs what the one before established: the field must exist, then hold an array,
    // then have a place. A failed step returns the plainest name still possible.
    const TuneValue *value = m_tune.fields.find(field);
    if (!value)
        return QStringLiteral("%1[%2]").arg(field, QString::number(index));
    if (!value->arrayValues)
        return value->name.isEmpty() ? field : value->name;
    const std::optional<Place> place = placeOf(field, *value, index);
    if (!place)
        return elementName(*value, index);
    const QString mine = axisWords(m_tune, m_lookup, *place);
    const QString theirs = m_other ? axisWords(*m_other, *m_otherLookup, *place) : QString();
    QString at = mine;
    // The sides are compared as finished text, so a change in units counts and a difference beyond
    // the printed digits does not. If only the other side has axis numbers, they stand alone with
    // that side's words; equal readings appear once, without any.
    if (!theirs.isEmpty() && theirs != mine)
        at = mine.isEmpty() ? QStringLiteral("%1 %2").arg(theirs, m_theirWords)
                            : QStringLiteral("%1 %2 and %3 %4").arg(mine, m_mineWords, theirs, m_theirWords);
    const QString name = QStringLiteral("%1, %2").arg(place->title, place->where);
    return at.isEmpty() ? name : QStringLiteral("%1 at %2").arg(name, at);
}

QString elementNameAt(const ini::IniFile &definition, const Tune &tune, const QString &field, qint64 index,
                      tableops::GridOrientation drawn)
{
    // Works out the menu order and builds a lookup on each call, so a loop over many cells should
    // keep one CellNames instead.
    return CellNames(definition, tune, drawn).of(field, index);
}

} // namespace vl::tune
