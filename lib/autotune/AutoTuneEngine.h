#pragma once

// The whole learning state of AutoTune: the configuration document, the grid
// of the VE table (load rows, speed columns), the cell-change resistance and
// AFR delay tables over it, one statistics record per cell, the session
// state, the figures of the last sample, the delay buffer that pairs a
// measurement with the target in force one AFR delay earlier, and the
// history of VE table values by time.
//
// A plain value object without signals or locks: the AutoTune controller
// owns one on the GUI thread, drives it sample by sample and stores its
// session document (toJson / fromJson) in the project. The engine never
// throws: a rejected sample is reported through state and reasons, an
// unreadable session document through a false result, and only
// configuration validation produces a message.
//
// Tables are row-major lists: cell (r, c) is element r * columns + c.

#include "autotune/AutoTuneTypes.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace vl::ini {
struct IniVeAnalyze;
}

namespace vl::autotune {

class AutoTuneEngine
{
public:
    enum State { Stopped = 0, Learning = 1, Paused = 2, Filtered = 3 };

    // Rejection flag bits of the built-in rules and the dynamic filters.
    enum RejectBit {
        BitCoolant = 0,
        BitAfrInvalid = 1,
        BitTpsLow = 9,
        BitTpsHigh = 10,
        BitRpmLow = 11,
        BitRpmHigh = 12,
        BitBattery = 13,
        BitMapLow = 14,
        BitMapHigh = 15,
        BitFilter = 18,
    };

    static constexpr int kMaxAxisLength = 512;
    static constexpr int kMaxDelayEntries = 10000;
    // The VE history is pruned by time; this bounds it when the delays are
    // long enough to keep a copy per write step for hours.
    static constexpr int kMaxVeSnapshots = 1000;

    AutoTuneEngine();

    // --- configuration (AutoTuneConfig.cpp) ---
    static QJsonObject defaultConfig();
    static bool validateConfig(const QJsonObject &config, QString *error = nullptr);
    static bool filterMatches(const QJsonObject &filter, double value);

    // --- grid and learning tables (AutoTuneTables.cpp) ---
    // Linear blend of a and b at t, exact at both ends and never past b.
    static double lerp(double a, double b, double t);
    static AxisPosition axisPosition(const QList<double> &axis, double value);
    double interpolate(const QList<double> &table, AxisPosition row, AxisPosition column) const;
    void setAxes(const QList<double> &rows, const QList<double> &columns);
    void resetAfrDelayTable();
    static const QList<AutoTuneResistancePreset> &resistancePresets();
    static QStringList resistancePresetNames(bool definitionHasVeAnalyze);
    static bool hasVeAnalyze(const vl::ini::IniVeAnalyze &section);
    QJsonObject tableToJson(const QString &name, const QList<double> &table) const;
    bool readTableJson(const QJsonObject &json, QList<double> &table) const;
    static QList<double> doublesFromJson(const QJsonArray &array);

    // --- lifecycle and statistics (AutoTuneEngine.cpp) ---
    void start(const QList<double> &veValues, double time);
    void stop();
    void pause();
    void resume(double time);
    void resetStatistics();
    void recordCorrection(int index, double oldValue, double newValue);
    int rows() const { return int(rowAxis.size()); }
    int columns() const { return int(columnAxis.size()); }
    int cellsModified() const;
    double totalVeChange() const;

    // --- learning step (AutoTuneLearning.cpp) ---
    void processSample(const AutoTuneSample &sample);
    static double lambdaToAfr(double x);
    bool applyFilters(const AutoTuneSample &sample);
    void reject(int bit, const QString &text);
    std::optional<AutoTuneDelayEntry> findDelayEntry(double time) const;
    QList<double> veSnapshotAt(double time) const;
    void updateCell(int index, double target, double weight);
    std::optional<double> effectiveSuggestion(int index) const;
    QList<AutoTuneCellChange> pendingChanges(const QList<double> &veValues) const;
    void recordVeSnapshot(const QList<double> &veValues, double time);

    // --- session document (AutoTuneSession.cpp) ---
    QJsonObject toJson() const;
    // The same document as compact JSON text, byte for byte what
    // QJsonDocument writes for toJson(), without building the cell objects:
    // a session of a thousand cells is written within a frame.
    QByteArray toCompactJson() const;
    static bool fromJson(const QJsonObject &document, AutoTuneEngine &engine);

    QJsonObject config;
    QList<double> rowAxis;
    QList<double> columnAxis;
    QList<double> resistance;
    QList<double> afrDelay;
    QList<AutoTuneCellStats> cells;
    State state = Stopped;
    QStringList reasons;
    quint32 rejectionFlags = 0;
    int currentRow = 0;
    int currentColumn = 0;
    int totalCorrections = 0;
    double measuredAfr = 0.0;
    double targetAfr = 0.0;
    double afrError = 0.0;
    double correctionPercent = 0.0;
    double egoCorrection = 100.0;
    double totalRuntime = 0.0;
    double activeTuningTime = 0.0;
    std::deque<AutoTuneDelayEntry> delayBuffer;
    std::deque<AutoTuneVeSnapshot> veHistory;
    double sessionStartTime = 0.0;
    double lastUpdateTime = 0.0;
    double deadLambdaMin = std::numeric_limits<double>::max();
    double deadLambdaMax = 0.0;
    double deadLambdaHoldUntil = 0.0;

private:
    double configNumber(const char *key) const;
    bool configFlag(const char *key) const;
    double largestDelayMs() const;
    bool deadLambdaRejects(double afr, double time);
};

} // namespace vl::autotune
