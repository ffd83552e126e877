#include "autotune/AutoTuneEngine.h"

#include <QDateTime>
#include <QJsonValue>

#include <cmath>

namespace vl::autotune {

namespace {

constexpr int kSessionVersion = 2;
const QString kResistanceName = QStringLiteral("Cell Change Resistance");
const QString kDelayName = QStringLiteral("AFR Delay");

QJsonValue number(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

QString timeText(double seconds)
{
    const double ms = std::round(seconds * 1000); // halves away from zero
    const qint64 whole = std::isfinite(ms) && std::fabs(ms) < 9.0e15 ? qint64(ms) : 0;
    return QDateTime::fromMSecsSinceEpoch(whole, Qt::UTC).toString(Qt::ISODateWithMs);
}

double timeFromText(const QJsonValue &value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? double(time.toMSecsSinceEpoch()) / 1000 : 0.0;
}

double numberOrNan(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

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

bool readCells(const QJsonArray &stats, AutoTuneEngine &engine)
{
    for (const QJsonValue &element : stats) {
        const QJsonObject json = element.toObject();
        const int row = json.value(QLatin1String("Row")).toInt(-1);
        const int column = json.value(QLatin1String("Column")).toInt(-1);
        if (row < 0 || row >= engine.rows() || column < 0 || column >= engine.columns())
            return false;
        readCell(json, engine.cells[row * engine.columns() + column]);
    }
    return true;
}

} // namespace

QJsonObject AutoTuneEngine::toJson() const
{
    QJsonArray stats;
    for (int r = 0; r < rows(); ++r) {
        for (int c = 0; c < columns(); ++c) {
            const qsizetype i = qsizetype(r) * columns() + c;
            if (i >= cells.size())
                continue;
            const AutoTuneCellStats &cell = cells[i];
            if (cell.correctionCount != 0 || cell.sampleCount != 0 || cell.recordCount != 0)
                stats.append(cellToJson(cell, r, c));
        }
    }
    const QJsonObject global{
        {QStringLiteral("TotalRuntime"), number(totalRuntime)},
        {QStringLiteral("ActiveTuningTime"), number(activeTuningTime)},
        {QStringLiteral("TotalCorrections"), totalCorrections},
        {QStringLiteral("CellsModified"), cellsModified()},
        {QStringLiteral("TotalVeChange"), number(totalVeChange())},
        {QStringLiteral("SessionStartTime"), timeText(sessionStartTime)},
        {QStringLiteral("LastUpdateTime"), timeText(lastUpdateTime)},
    };
    return QJsonObject{
        {QStringLiteral("Version"), kSessionVersion},
        {QStringLiteral("Config"), config},
        {QStringLiteral("ResistanceTable"), tableToJson(kResistanceName, resistance)},
        {QStringLiteral("AfrDelayTable"), tableToJson(kDelayName, afrDelay)},
        {QStringLiteral("CellStats"), stats},
        {QStringLiteral("GlobalStats"), global},
    };
}

bool AutoTuneEngine::fromJson(const QJsonObject &document, AutoTuneEngine &target)
{
    const int version = document.value(QLatin1String("Version")).toInt(0);
    if (version != 1 && version != 2)
        return false;

    AutoTuneEngine engine;
    const QJsonObject stored = document.value(QLatin1String("Config")).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (engine.config.contains(it.key()))
            engine.config.insert(it.key(), it.value());
    }
    if (!validateConfig(engine.config))
        return false;

    const QJsonObject resistanceJson = document.value(QLatin1String("ResistanceTable")).toObject();
    const QList<double> rowAxis = doublesFromJson(resistanceJson.value(QLatin1String("RowAxis")).toArray());
    const QList<double> columnAxis = doublesFromJson(resistanceJson.value(QLatin1String("ColumnAxis")).toArray());
    if (rowAxis.isEmpty() || rowAxis.size() > kMaxAxisLength || columnAxis.isEmpty()
        || columnAxis.size() > kMaxAxisLength)
        return false;
    engine.setAxes(rowAxis, columnAxis);
    if (!engine.readTableJson(document.value(QLatin1String("AfrDelayTable")).toObject(), engine.afrDelay))
        return false;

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
