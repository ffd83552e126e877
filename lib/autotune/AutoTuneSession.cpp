/*
 * Turns an AutoTuneEngine into a JSON session document and back. toJson builds the document as an
 * object tree and toCompactJson writes the same document straight to text; both walk the cells
 * through forEachKeptCell, so they agree on which cells appear. fromJson reads a document into a
 * local engine, checking kinds, version, configuration and table shapes on the way, and moves it
 * into the caller's target as its last step. A change to the stored members has to be made in the
 * object form, the text form and the reader together.
 */
#include "autotune/AutoTuneEngine.h"

#include "base/JsonKinds.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QJsonValue>

#include <cmath>

namespace vl::autotune {

namespace {

// The version written out. fromJson also accepts 1, but takes just the configuration, the axes and
// the delay table from such a document.
constexpr int kSessionVersion = 2;
// Written as the Name member of the two tables; readTableJson does not look at it.
const QString kResistanceName = QStringLiteral("Cell Change Resistance");
const QString kDelayName = QStringLiteral("AFR Delay");

QJsonValue number(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// Takes seconds since the epoch and gives UTC text with milliseconds: 1740837909.25 becomes
// 2025-03-01T14:05:09.250Z. Finer parts of a second are lost.
QString timeText(double seconds)
{
    const double ms = std::round(seconds * 1000); // halves away from zero
    // Converting a double that does not fit a 64-bit integer is undefined, so a value that is not
    // finite or is too large falls back to 0, the epoch.
    const qint64 whole = std::isfinite(ms) && std::fabs(ms) < 9.0e15 ? qint64(ms) : 0;
    return QDateTime::fromMSecsSinceEpoch(whole, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Text that does not parse gives 0.0, which a caller cannot tell from the epoch itself.
double timeFromText(const QJsonValue &value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    // The division is done in double to keep the milliseconds: 1740837909250 / 1000 is
    // 1740837909.25.
    return time.isValid() ? double(time.toMSecsSinceEpoch()) / 1000 : 0.0;
}

// NaN marks a cell that has not begun, so null or a missing member must come back as NaN; 0 would
// look like a real VE value.
double numberOrNan(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

// TotalVeChange is computed from the cell and readCell ignores it. appendCellText writes the same
// sixteen members as text, so a member added here needs its sorted place there too.
QJsonObject cellToJson(const AutoTuneCellStats &cell, int row, int column)
{
    return QJsonObject{
        {QStringLiteral("Row"), row},
        {QStringLiteral("Column"), column},
        {QStringLiteral("TimeInCell"), number(cell.timeInCell)},
        {QStringLiteral("CorrectionCount"), cell.correctionCount},
        {QStringLiteral("TotalVeChange"), number(cell.changePercent())},
        {QStringLiteral("AverageAfrError"), number(cell.averageAfrError)},
        {QStringLiteral("LastMeasuredAfr"), number(cell.lastMeasuredAfr)},
        {QStringLiteral("LastTargetAfr"), number(cell.lastTargetAfr)},
        {QStringLiteral("LastCorrectionPercent"), number(cell.lastCorrectionPercent)},
        {QStringLiteral("OriginalVeValue"), number(cell.originalVeValue)},
        {QStringLiteral("SuggestedVeValue"), number(cell.suggestedVeValue)},
        {QStringLiteral("TotalWeight"), number(cell.totalWeight)},
        {QStringLiteral("RecordCount"), cell.recordCount},
        {QStringLiteral("RejectedCount"), cell.rejectedCount},
        {QStringLiteral("CurrentVeValue"), number(cell.currentVeValue)},
        {QStringLiteral("SampleCount"), cell.sampleCount},
    };
}

// Missing or null members become 0, apart from the original and suggested values, which become
// NaN. A count stored with a fraction also reads as 0, because toInt accepts whole numbers only.
void readCell(const QJsonObject &json, AutoTuneCellStats &cell)
{
    cell.timeInCell = json.value(QLatin1String("TimeInCell")).toDouble(0);
    cell.correctionCount = json.value(QLatin1String("CorrectionCount")).toInt(0);
    cell.averageAfrError = json.value(QLatin1String("AverageAfrError")).toDouble(0);
    cell.lastMeasuredAfr = json.value(QLatin1String("LastMeasuredAfr")).toDouble(0);
    cell.lastTargetAfr = json.value(QLatin1String("LastTargetAfr")).toDouble(0);
    cell.lastCorrectionPercent = json.value(QLatin1String("LastCorrectionPercent")).toDouble(0);
    cell.originalVeValue = numberOrNan(json.value(QLatin1String("OriginalVeValue")));
    cell.suggestedVeValue = numberOrNan(json.value(QLatin1String("SuggestedVeValue")));
    cell.totalWeight = json.value(QLatin1String("TotalWeight")).toDouble(0);
    cell.recordCount = json.value(QLatin1String("RecordCount")).toInt(0);
    cell.rejectedCount = json.value(QLatin1String("RejectedCount")).toInt(0);
    cell.currentVeValue = json.value(QLatin1String("CurrentVeValue")).toDouble(0);
    cell.sampleCount = json.value(QLatin1String("SampleCount")).toInt(0);
}

// Needs the engine's axes to be set, since they give the grid size and the length of cells. Cells
// not listed stay fresh, and if a cell is listed twice the later entry wins. A false return can
// leave earlier cells filled, which is harmless to fromJson because it reads into a local engine.
bool readCells(const QJsonArray &stats, AutoTuneEngine &engine)
{
    for (const QJsonValue &element : stats) {
        const QJsonObject json = element.toObject();
        // An index that is missing or not a whole number becomes -1 and fails the range check,
        // instead of quietly landing in row or column 0.
        const int row = json.value(QLatin1String("Row")).toInt(-1);
        const int column = json.value(QLatin1String("Column")).toInt(-1);
        if (row < 0 || row >= engine.rows() || column < 0 || column >= engine.columns())
            return false;
        // Cells lie row by row: with 3 columns, row 1 and column 2 is cell 5.
        readCell(json, engine.cells[row * engine.columns() + column]);
    }
    return true;
}

// A number as the document writer gives it: a whole number that a 64-bit
// integer holds without gaining precision (up to 2^53) in integer form,
// another finite one in its shortest form, the rest as null.
void appendNumber(QByteArray &text, double value)
{
    // So 7e15 is written as 7000000000000000 and -0.0 as 0, while 1e16 lies past the bound and is
    // written as 1e+16.
    constexpr double kExactWhole = 9007199254740992.0; // 2^53
    // Has to be tested first: NaN and the infinities fail the range test below and would reach the
    // last branch, which prints words that are not JSON.
    if (!std::isfinite(value))
        text += "null";
    else if (value == std::trunc(value) && value <= kExactWhole && value >= -kExactWhole)
        text += QByteArray::number(qint64(value));
    else
        text += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// Each cell's compact text, as the writer gives a cellToJson object: keys in
// sorted order, integers as integers, doubles as above.
void appendCellText(QByteArray &text, const AutoTuneCellStats &cell, int row, int column)
{
    // QJsonObject keeps its keys sorted, so the order of these pieces is part of the result. The
    // keys are fixed plain text and need no escaping.
    text += "{\"AverageAfrError\":";
    appendNumber(text, cell.averageAfrError);
    text += ",\"Column\":";
    text += QByteArray::number(column);
    text += ",\"CorrectionCount\":";
    text += QByteArray::number(cell.correctionCount);
    text += ",\"CurrentVeValue\":";
    appendNumber(text, cell.currentVeValue);
    text += ",\"LastCorrectionPercent\":";
    appendNumber(text, cell.lastCorrectionPercent);
    text += ",\"LastMeasuredAfr\":";
    appendNumber(text, cell.lastMeasuredAfr);
    text += ",\"LastTargetAfr\":";
    appendNumber(text, cell.lastTargetAfr);
    text += ",\"OriginalVeValue\":";
    appendNumber(text, cell.originalVeValue);
    text += ",\"RecordCount\":";
    text += QByteArray::number(cell.recordCount);
    text += ",\"RejectedCount\":";
    text += QByteArray::number(cell.rejectedCount);
    text += ",\"Row\":";
    text += QByteArray::number(row);
    text += ",\"SampleCount\":";
    text += QByteArray::number(cell.sampleCount);
    text += ",\"SuggestedVeValue\":";
    appendNumber(text, cell.suggestedVeValue);
    text += ",\"TimeInCell\":";
    appendNumber(text, cell.timeInCell);
    text += ",\"TotalVeChange\":";
    appendNumber(text, cell.changePercent());
    text += ",\"TotalWeight\":";
    appendNumber(text, cell.totalWeight);
    text += '}';
}

// rejectedCount is left out of the test, so a cell that has only rejections is not written and
// comes back fresh.
bool isKept(const AutoTuneCellStats &cell)
{
    return cell.correctionCount != 0 || cell.sampleCount != 0 || cell.recordCount != 0;
}

// The cells in row order, those without any count left out.
template <typename Visit>
void forEachKeptCell(const AutoTuneEngine &engine, Visit visit)
{
    for (int r = 0; r < engine.rows(); ++r) {
        for (int c = 0; c < engine.columns(); ++c) {
            const qsizetype i = qsizetype(r) * engine.columns() + c;
            // The size test covers an engine whose cells list is shorter than its axes would give.
            if (i < engine.cells.size() && isKept(engine.cells[i]))
                visit(engine.cells[i], r, c);
        }
    }
}

// What the members of a session and of its totals may hold: a session with
// another kind anywhere there is not one this version reads, rather than
// one whose totals start again at nothing.
const JsonKinds &sessionKinds()
{
    // Built on the first call and shared from then on. An empty answer from mismatch is what lets
    // fromJson go on.
    static const JsonKinds kinds({{"Version", JsonNumber},
                                  {"Config", JsonMap},
                                  {"ResistanceTable", JsonMap},
                                  {"AfrDelayTable", JsonMap},
                                  {"CellStats", JsonList},
                                  {"GlobalStats", JsonMap}});
    return kinds;
}

const JsonKinds &globalStatsKinds()
{
    // Members written through number() may be null, so a session with a total that is not finite
    // can still be read back. The counts are integers and the times text, so null is not accepted
    // for them.
    static const JsonKinds kinds({{"TotalRuntime", JsonNumber | JsonNull},
                                  {"ActiveTuningTime", JsonNumber | JsonNull},
                                  {"TotalCorrections", JsonNumber},
                                  {"CellsModified", JsonNumber},
                                  {"TotalVeChange", JsonNumber | JsonNull},
                                  {"SessionStartTime", JsonText},
                                  {"LastUpdateTime", JsonText}});
    return kinds;
}

// CellsModified and TotalVeChange come from methods rather than fields; fromJson checks their kind
// but does not read them back.
QJsonObject globalStatsJson(const AutoTuneEngine &engine)
{
    return QJsonObject{
        {QStringLiteral("TotalRuntime"), number(engine.totalRuntime)},
        {QStringLiteral("ActiveTuningTime"), number(engine.activeTuningTime)},
        {QStringLiteral("TotalCorrections"), engine.totalCorrections},
        {QStringLiteral("CellsModified"), engine.cellsModified()},
        {QStringLiteral("TotalVeChange"), number(engine.totalVeChange())},
        {QStringLiteral("SessionStartTime"), timeText(engine.sessionStartTime)},
        {QStringLiteral("LastUpdateTime"), timeText(engine.lastUpdateTime)},
    };
}

} // namespace

// Cells are listed sparsely with their Row and Column, while both tables are written in full and
// carry the axes. An engine without axes gives a document that fromJson refuses.
QJsonObject AutoTuneEngine::toJson() const
{
    QJsonArray stats;
    forEachKeptCell(*this, [&stats](const AutoTuneCellStats &cell, int r, int c) { stats.append(cellToJson(cell, r, c)); });
    return QJsonObject{
        {QStringLiteral("Version"), kSessionVersion},
        {QStringLiteral("Config"), config},
        {QStringLiteral("ResistanceTable"), tableToJson(kResistanceName, resistance)},
        {QStringLiteral("AfrDelayTable"), tableToJson(kDelayName, afrDelay)},
        {QStringLiteral("CellStats"), stats},
        {QStringLiteral("GlobalStats"), globalStatsJson(*this)},
    };
}

// The members of the document in the writer's (sorted) order: the delay
// table, the cells written here, then the rest as the writer gives them.
QByteArray AutoTuneEngine::toCompactJson() const
{
    // CellStats is left out here because it is written by hand below. Config, GlobalStats,
    // ResistanceTable and Version all sort after it, so they can follow as one block; a new member
    // that sorts earlier could not simply be added here.
    const QByteArray rest = QJsonDocument(QJsonObject{
                                              {QStringLiteral("Version"), kSessionVersion},
                                              {QStringLiteral("Config"), config},
                                              {QStringLiteral("ResistanceTable"), tableToJson(kResistanceName, resistance)},
                                              {QStringLiteral("GlobalStats"), globalStatsJson(*this)},
                                          })
                                .toJson(QJsonDocument::Compact);
    QByteArray text = "{\"AfrDelayTable\":";
    text += QJsonDocument(tableToJson(kDelayName, afrDelay)).toJson(QJsonDocument::Compact);
    text += ",\"CellStats\":[";
    bool first = true;
    forEachKeptCell(*this, [&](const AutoTuneCellStats &cell, int r, int c) {
        // The comma goes before a cell rather than after it, as the number of kept cells is not
        // known in advance.
        if (!first)
            text += ',';
        first = false;
        appendCellText(text, cell, r, c);
    });
    text += "],";
    // Drops the opening brace of rest; its closing brace then ends the whole document. rest is
    // never without members, so the comma before it is right.
    text += QByteArrayView(rest).sliced(1);
    return text;
}

// False leaves target as it was. On success target is replaced as a whole, so its run state and
// histories become those of a newly built engine.
bool AutoTuneEngine::fromJson(const QJsonObject &document, AutoTuneEngine &target)
{
    const int version = document.value(QLatin1String("Version")).toInt(0);
    // The kinds are checked before any value is read, because the reads below fall back to
    // defaults: a TotalRuntime stored as text would otherwise become 0 without notice.
    if ((version != 1 && version != 2) || !sessionKinds().mismatch(document).isEmpty()
        || !globalStatsKinds().mismatch(document.value(QLatin1String("GlobalStats")).toObject()).isEmpty())
        return false;

    AutoTuneEngine engine;
    const QJsonObject stored = document.value(QLatin1String("Config")).toObject();
    // Keys that the default configuration does not know are dropped, and known keys missing from
    // the document keep their default.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (engine.config.contains(it.key()))
            engine.config.insert(it.key(), it.value());
    }
    // Checks the merged configuration, so stored and default values must fit together. It comes
    // before setAxes, which takes BaseWeight from it.
    if (!validateConfig(engine.config))
        return false;

    const QJsonObject resistanceJson = document.value(QLatin1String("ResistanceTable")).toObject();
    // The grid comes from the resistance table in both versions; the axes stored with the delay
    // table are not read.
    const QList<double> rowAxis = doublesFromJson(resistanceJson.value(QLatin1String("RowAxis")).toArray());
    const QList<double> columnAxis = doublesFromJson(resistanceJson.value(QLatin1String("ColumnAxis")).toArray());
    if (rowAxis.isEmpty() || rowAxis.size() > kMaxAxisLength || columnAxis.isEmpty()
        || columnAxis.size() > kMaxAxisLength)
        return false;
    // Sizes the tables and cells that the reads below fill, so it has to come first. As the local
    // engine had no axes, resistance is filled with BaseWeight.
    engine.setAxes(rowAxis, columnAxis);
    if (!engine.readTableJson(document.value(QLatin1String("AfrDelayTable")).toObject(), engine.afrDelay))
        return false;

    // A version 1 document keeps the BaseWeight resistances, fresh cells and zero totals, even if
    // it holds members for them.
    if (version == 2) {
        if (!engine.readTableJson(resistanceJson, engine.resistance))
            return false;
        if (!readCells(document.value(QLatin1String("CellStats")).toArray(), engine))
            return false;
        const QJsonObject global = document.value(QLatin1String("GlobalStats")).toObject();
        engine.totalRuntime = global.value(QLatin1String("TotalRuntime")).toDouble(0);
        engine.activeTuningTime = global.value(QLatin1String("ActiveTuningTime")).toDouble(0);
        engine.totalCorrections = global.value(QLatin1String("TotalCorrections")).toInt(0);
        engine.sessionStartTime = timeFromText(global.value(QLatin1String("SessionStartTime")));
        engine.lastUpdateTime = timeFromText(global.value(QLatin1String("LastUpdateTime")));
    }
    target = std::move(engine);
    return true;
}

} // namespace vl::autotune
