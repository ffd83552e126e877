#pragma once

// The difference report of two tunes of one definition (local and remote):
// one record per field whose value differs, ready for display, with value
// texts, a signed numeric difference and, for arrays, changed cells,
// previews and a cell-by-cell comparison.

#include "ini/IniFile.h"
#include "tune/Tune.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vl::tune {

class StorageOverlaps;

struct TableDiffCell {
    QString value; // this side's value with two decimals
    bool isDifferent = false;
    double difference = 0; // this side minus the other side
    QString differenceText;
    qint8 changeDirection = 0;
};

struct TableDiffRow {
    int rowIndex = 0;
    QList<TableDiffCell> cells;
};

using Matrix = QList<QList<double>>;

struct TuneDifference {
    QString fieldName;
    QString category; // "Page <n>"
    QString localValue;
    QString remoteValue;
    double scalarDifference = 0;
    QString scalarDifferenceText;
    int scalarChangeDirection = 0;
    bool isArray = false;
    QList<int> shape;
    std::optional<Matrix> localArrayValues;
    std::optional<Matrix> remoteArrayValues;
    int differentCellCount = 0;
    QString localTablePreview;
    QString remoteTablePreview;
    std::optional<QList<TableDiffRow>> localTableRows;
    std::optional<QList<TableDiffRow>> remoteTableRows;
};

// Every field whose bytes differ (see StoredBytes), in definition page
// order and field order. PC variables and read-only constants are never
// reported.
std::vector<TuneDifference> diffTunes(const Tune &local, const Tune &remote, const ini::IniFile &definition);
// The same with the definition's index of shared storage, built once for it.
std::vector<TuneDifference> diffTunes(const Tune &local, const Tune &remote, const ini::IniFile &definition,
                                      const StorageOverlaps &overlaps);

// A field's scale and translate, as the codec's scalingOf gives them for a
// tune.
using Scaling = std::pair<double, double>;

// The value the ECU would store for x, in user units. Without a scaling the
// field's own scale and translate are used; a field whose scale or translate
// is an expression needs the scaling its tune gives it.
double quantize(const ini::IniField &field, double value);
double quantize(const ini::IniField &field, double value, Scaling scaling);
double storageRound(const ini::IniField &field, double value);
double storageRound(const ini::IniField &field, double value, Scaling scaling);
// Whether a value that only one side holds is not worth reporting.
bool isZeroValue(const ini::IniField &field, const TuneValue &value);
bool isZeroValue(const ini::IniField &field, const TuneValue &value, Scaling scaling);
// A value as the report shows it; "0" for no value.
QString fieldValueText(const ini::IniField &field, const TuneValue *value);
QString fieldValueText(const ini::IniField &field, const TuneValue *value, Scaling scaling);
// Two decimals.
QString formatDelta(double value);
// rows × cols cells filled row by row from the value's elements.
Matrix arrayMatrix(const TuneValue *value, int rows, int cols);
// Per cell of a matrix, row after row, whether it changed.
using CellMask = std::vector<bool>;
// Up to 6 rows of 8 cells of a, the changed cells marked.
QString tablePreview(const Matrix &a, const CellMask &changed);
// Cell by cell, a against b; a cell is different where it changed.
QList<TableDiffRow> tableRows(const Matrix &a, const Matrix &b, const CellMask &changed, int rows, int cols);
// The same for two matrices alone, a cell changed where the two are more
// than 0.0001 apart.
QString tablePreview(const Matrix &a, const Matrix &b);
QList<TableDiffRow> tableRows(const Matrix &a, const Matrix &b, int rows, int cols);

} // namespace vl::tune
