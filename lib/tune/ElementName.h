#pragma once

// An element of a field by its place in storage: a cell of a table by its
// row and column ("veTable[row 1, col 2]", both counted from 0 as
// set-table-cell takes them), an element of a one-row array by its index
// ("wueBins[3]"), any other field by its name alone. Scripts read these;
// the user reads a cell as CellNames names it.

#include "ini/IniField.h"
#include "ini/IniFile.h"
#include "ini/MenuOrder.h"
#include "tableops/GridLayout.h"
#include "tune/Tune.h"
#include "tune/TuneLookup.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vl::tune {

// `columns` is the table's column count; 0 or a single row names the index.
QString elementName(const QString &name, qint64 index, qint64 columns, qint64 rows);
QString elementName(const ini::IniField &field, qint64 index);
// By the value's own shape; a value that holds no array is named alone.
QString elementName(const TuneValue &value, qint64 index);

// A cell of a table or a point of a curve as the tuner reads it, in every
// sentence shown to the user: by the title of the table or curve, the row
// and column the table is drawn with (`drawn`: the user's way of drawing
// tables; rows counted from the top and columns from the left, both from 1)
// or the curve's point counted from 1, and the numbers of the axes it lies
// at, by the table's labels with their units: "VE Table, row 2 from the top,
// column 3 at RPM 1500, Fuel Load 60 kPa". A point of an axis is named by
// the table's (or curve's) title, the axis by its label and the point as
// the axis is drawn: "VE Table, RPM axis, point 2 from the left", "…, Fuel
// Load axis, point 4 from the top" (high values on top count from the
// other end), "Warmup Enrichment, Coolant axis, point 3"; its number is the
// value the sentence gives. An element several tables or curves show is
// named by the first the menus show (ini::tablesAndCurvesByMenus), a table
// or curve that shows it as its values before one that has it as an axis.
// An array no table or curve shows is named by elementName.
//
// With the fields another side holds (the ECU's, read just now), a cell
// whose axes read otherwise there is named by both sides' own axes: "… at
// RPM 700, Fuel Load 100 kPa in the project and RPM 800, Fuel Load 100 kPa
// on the ECU"; a field that side does not hold reads as this side's.
//
// Made once for a definition and a tune (both must outlive it) and asked
// for each cell of a sentence.
struct ComparedSide {
    const ini::OrderedMap<QString, TuneValue> *fields = nullptr; // null: no other side
    QString mine = QStringLiteral("in the project");
    QString theirs = QStringLiteral("on the ECU");
};

class CellNames
{
public:
    CellNames(const ini::IniFile &definition, const Tune &tune, tableops::GridOrientation drawn = {},
              const ComparedSide &other = {});

    QString of(const QString &field, qint64 index) const;

private:
    struct Place {
        QString title;
        QString where;    // "row 2 from the top, column 3"
        QStringList axes; // the axis fields, x first
        QStringList labels;
        QList<qint64> at; // the element of each axis
    };
    std::optional<Place> placeOf(const QString &field, const TuneValue &value, qint64 index) const;
    const ini::IniTable *tableOf(const ini::ShownTarget &target) const;
    const ini::IniCurve *curveOf(const ini::ShownTarget &target) const;
    Place tableCell(const ini::IniTable &table, const TuneValue &value, qint64 index) const;
    Place curvePoint(const ini::IniCurve &curve, const QString &field, qint64 index) const;
    std::optional<Place> axisPoint(const ini::IniTable &table, const QString &field, qint64 index) const;
    QString axisWords(const Tune &side, const TuneLookup &lookup, const Place &place) const;

    const ini::IniFile &m_definition;
    const Tune &m_tune;
    tableops::GridOrientation m_drawn;
    std::vector<ini::ShownTarget> m_shown; // the tables and curves in the menus' order
    TuneLookup m_lookup;
    // The other side: this side's fields with the other's over them.
    std::unique_ptr<Tune> m_other;
    std::unique_ptr<TuneLookup> m_otherLookup;
    QString m_mineWords;
    QString m_theirWords;
};

// One cell named as CellNames names it, for a sentence that names one or
// two.
QString elementNameAt(const ini::IniFile &definition, const Tune &tune, const QString &field, qint64 index,
                      tableops::GridOrientation drawn = {});

} // namespace vl::tune
