#pragma once

// AutoTune behind App.autoTune: corrects the project's VE table from
// measured AFR. Live samples from the ECU session (liveSample) or the
// records of a replayed MLG datalog (replayLog) go through applySample to
// the learning engine; at most UpdateRateHz times per second of sample time
// the engine's suggestions are written into the tune as one edit group, so
// they reach the ECU's RAM like any other tune edit. Every run keeps a
// record that undo takes back; the session (configuration, learning tables
// and statistics) lives in the project as "AutoTuneSession".
//
// GUI thread only. A replay loads its log on the global thread pool and
// feeds the records in slices of about 8 ms; a generation counter makes
// deferred replay work of a stopped or replaced session end untouched.
// Refusals and failures are reported only through status.

#include "autotune/AutoTuneEngine.h"
#include "tune/Tune.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class ControllerHost;
class TableEditorController;

namespace vl::ini {
struct IniVeAnalyze;
}
namespace vl::project {
class ProjectManager;
}

// One started run: what the VE field held before it, what AutoTune left in
// it and the engine's session document at its start.
struct AutoTuneRun {
    QString fieldName;
    QList<double> before;
    QList<double> after;
    QJsonObject engineSnapshot;
    // The record of what the user chose before the run, which its undo
    // gives back with the numbers.
    vl::tune::RecordOfChoices chosenBefore;
};

class AutoTuneController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap config READ config NOTIFY configChanged)
    Q_PROPERTY(QStringList tables READ tables NOTIFY configChanged)
    Q_PROPERTY(QStringList channels READ channels NOTIFY configChanged)
    // The pickers' entries: maps of "name" and the "title" shown for it,
    // ordered by title.
    Q_PROPERTY(QVariantList tableChoices READ tableChoices NOTIFY configChanged)
    Q_PROPERTY(QVariantList channelChoices READ channelChoices NOTIFY configChanged)
    Q_PROPERTY(QVariantList filters READ filters NOTIFY configChanged)
    Q_PROPERTY(QVariantMap state READ state NOTIFY changed)
    Q_PROPERTY(QVariantMap grid READ grid NOTIFY gridChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(bool replaying READ replaying NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(TableEditorController *editor READ editor CONSTANT)
    Q_PROPERTY(int mode READ mode NOTIFY changed)
    Q_PROPERTY(QStringList resistancePresets READ resistancePresets NOTIFY configChanged)

public:
    using Engine = vl::autotune::AutoTuneEngine;
    static constexpr int kMaxRuns = 20;

    explicit AutoTuneController(ControllerHost &app, QObject *parent = nullptr);

    QVariantMap config() const { return m_engine.config.toVariantMap(); }
    QStringList tables() const { return m_tables; }
    QStringList channels() const { return m_channels; }
    QVariantList tableChoices() const { return m_tableChoices; }
    QVariantList channelChoices() const { return m_channelChoices; }
    QVariantList filters() const;
    QVariantMap state() const;
    QVariantMap grid() const;
    QString status() const { return m_status; }
    bool active() const { return m_engine.state != Engine::Stopped; }
    bool paused() const { return m_engine.state == Engine::Paused; }
    bool replaying() const { return m_replaying; }
    bool canUndo() const { return !m_runs.isEmpty() && m_engine.state == Engine::Stopped; }
    TableEditorController *editor() const { return m_editor; }
    int mode() const { return m_mode; }
    QStringList resistancePresets() const;

    // Configuration, filters and presets.
    Q_INVOKABLE bool setConfig(const QString &key, const QVariant &value);
    Q_INVOKABLE void setFilters(const QVariantList &filters);
    Q_INVOKABLE void resetFilters();
    Q_INVOKABLE void applyResistancePreset(int index);
    // Runs.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void reset();
    Q_INVOKABLE void resetDelay();
    Q_INVOKABLE void undo();
    // The grid and its learning tables.
    Q_INVOKABLE void setMode(int mode);
    Q_INVOKABLE bool editCell(int row, int column, double value);
    Q_INVOKABLE bool editRegion(int row, int column, int endRow, int endColumn, double value,
                                const QString &operation);
    Q_INVOKABLE void copyRegion(int row, int column, int endRow, int endColumn);
    Q_INVOKABLE bool pasteRegion(int row, int column);
    Q_INVOKABLE bool replayLog(const QString &path);
    Q_INVOKABLE void save();

    // Called by the application controller and the replay.
    void liveSample(const QHash<QString, double> &values, double timestamp);
    bool startSession(bool replay, double time);
    void applySample(const QHash<QString, double> &values, double time);
    void clearProject();
    void loadProject();

    // Lookups of the definition binding.
    std::optional<vl::ini::IniVeAnalyze> veTableDefinition() const;
    void pickFirstAvailable(const QString &key, const QStringList &candidates, const QStringList &available);
    bool pickFromVeAnalyze();
    bool bindVeTable();
    // Why the chosen VE table cannot be tuned; empty when it can.
    QString veTableProblem();
    // Shows or ends the VE table's warning as the table now stands.
    void followVeTable();
    QList<double> tuneValues(const QString &fieldName) const;
    void applyDefinitionPreset();
    void reloadEditor();

    const Engine &engine() const { return m_engine; }
    int delayedSamples() const { return m_delayedSamples; }
    quint64 generation() const { return m_generation; }
    const QList<AutoTuneRun> &runs() const { return m_runs; }

    // The clipboard text; the application's clipboard unless a test installs
    // its own pair.
    std::function<QString()> readClipboard;
    std::function<void(const QString &)> writeClipboard;
    // Seconds since the epoch; the wall clock unless a test installs one.
    std::function<double()> clock;

signals:
    void changed();
    void gridChanged();
    void configChanged();

private:
    struct ReplayCursor;
    friend struct ReplayCursor;

    bool setStatus(const QString &text);
    QString configText(const char *key) const;
    bool hasDefinition() const;
    void stopWithStatus(const QString &text);
    void replaceEngine();
    void fillDefinitionLists();
    void pickDefinitionNames();
    bool channelFilterUsable(const QJsonObject &filter) const;
    QJsonArray definitionFilters() const;
    bool sameAxes(const QString &fieldName, const QList<double> &axis) const;
    bool identityHolds() const;
    bool storedEqual(const QString &fieldName, const QList<double> &a, const QList<double> &b) const;
    bool fillSample(const QHash<QString, double> &values, vl::autotune::AutoTuneSample &sample);
    void writeStep(double time);
    void writeCells(const QList<vl::autotune::AutoTuneCellChange> &changes, const QList<double> &current,
                    bool &anyChanged);
    QList<double> *learningTable();
    void preserveUnreadableSession(const QString &text);
    void onGridTimer();
    void onLiveTimeout();
    void onConnectionChanged();
    void onProjectChanged();
    void onAutosaveTimer();
    void feedReplaySlice(ReplayCursor &cursor);
    void finishReplay(ReplayCursor &cursor);

    ControllerHost &m_app;
    // The application controller's project, which the tables are learnt in.
    vl::project::ProjectManager &m_project;
    TableEditorController *m_editor = nullptr;
    Engine m_engine;
    QStringList m_tables;
    QStringList m_channels;
    QVariantList m_tableChoices;
    QVariantList m_channelChoices;
    QString m_status = QStringLiteral("Ready");
    QString m_veField;
    // The VE table's warning last shown, until the table can be tuned.
    QString m_veTableProblem;
    QString m_projectKey;
    QList<AutoTuneRun> m_runs;
    QHash<QString, double> m_lastSample;
    QTimer m_autosaveTimer;
    QTimer m_liveTimeout;
    QTimer m_gridTimer;
    int m_mode = 0;
    bool m_replaying = false;
    bool m_writing = false;
    quint64 m_generation = 0;
    qint64 m_lastChangeSignalMs = 0;
    double m_lastWriteTime = 0;
    int m_delayedSamples = 0;
    bool m_editorReloadPending = false;
    // An autosave that fell due while a replay feeds records; the replay's
    // next turn saves instead of feeding, so the two never share a frame.
    bool m_replaySaveDue = false;
};
