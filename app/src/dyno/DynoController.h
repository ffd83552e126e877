#pragma once

// The dyno (App.dyno): full-throttle pulls from datalogs or caught live
// become power and torque runs. Settings are kept in US units and stored in
// the open project; the metric switch converts only what the views see and
// send. Logs are read on the thread pool, one at a time; everything else
// runs on the GUI thread.
//
// The run maps of `runs` are built once per change and kept until the next,
// so a read costs nothing. Point maps (one per point, the bulk of them) are
// kept per run and only those a change makes stale are built again: up to
// kInlinePointMaps of them on the GUI thread before runsChanged, more on the
// thread pool, runsChanged following when they are ready. A read while such
// a build runs waits for it, so it always sees the latest change.

#include "dyno/DynoLogLoading.h"
#include "dyno/DynoPointMaps.h"
#include "dyno/Run.h"
#include "dyno/VehicleParameters.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vl::ini {
class IniFile;
}
namespace vl::project {
class ProjectManager;
}

class DynoController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList fields READ fields NOTIFY settingsChanged)
    Q_PROPERTY(QVariantMap settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList runs READ runs NOTIFY runsChanged)
    Q_PROPERTY(QStringList channels READ channels NOTIFY runsChanged)
    Q_PROPERTY(QVariantList livePoints READ livePoints NOTIFY liveChanged)
    Q_PROPERTY(bool live READ live NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY stateChanged)
    Q_PROPERTY(QString correctionText READ correctionText NOTIFY settingsChanged)
    Q_PROPERTY(QString powerUnit READ powerUnit NOTIFY settingsChanged)
    Q_PROPERTY(QString torqueUnit READ torqueUnit NOTIFY settingsChanged)
    Q_PROPERTY(QStringList dynoTypes READ dynoTypes CONSTANT)

public:
    struct RangeOverride {
        double startTime = 0;
        double lo = 0;
        double hi = 0;
    };

    struct RunSource {
        QString name;
        bool live = false;
        QList<vl::dyno::Sample> samples;
        // Of the samples, kept for the thinning of every recompute.
        std::optional<double> medianInterval;
        QList<vl::dyno::Run> runs;
        QList<char> visible;
        QList<double> removedStarts;
        QList<RangeOverride> ranges;
        std::shared_ptr<vl::mlg::MlgFile> log;
        QList<QHash<QString, double>> liveValues;
        // The point maps of each run as last built; missing (or past the
        // end) where a change made them stale.
        mutable QList<std::optional<QVariantList>> pointMaps;
    };

    struct LiveChannels {
        QString rpm;
        QString throttle;
        QString speed;
        double speedFactor = 1.0;
    };

    // Samples kept without a throttle channel while no pull ends, in seconds.
    static constexpr double kLiveBufferLimitS = 120.0;
    // Most point maps a change builds on the GUI thread (about 6 ms' worth).
    static constexpr qsizetype kInlinePointMaps = 8000;

    // Reads the project's ECU definition and keeps its settings in the
    // project that the manager holds.
    DynoController(vl::project::ProjectManager *project, QObject *parent);
    // Without a project manager: no project, no ECU definition.
    DynoController();
    ~DynoController() override;

    // Settings.
    static QJsonObject defaultSettings();
    QJsonObject settingsObject() const { return m_settings; }
    vl::dyno::VehicleParameters vehicleParameters() const;
    double settingNumber(const QString &key) const;
    double toDisplay(const QString &key, double x) const;
    double fromDisplay(const QString &key, double x) const;
    bool isMetric() const;

    // Project hooks.
    void loadProject();
    void clearProject();

    // Runs.
    bool openLogSync(const QString &path, QString *error = nullptr);
    void setStatus(const QString &text);
    void recomputeRuns();
    const QList<RunSource> &sources() const { return m_sources; }

    // Live pulls.
    void setConnected(bool connected);
    bool connected() const { return m_connected; }
    void liveSample(const QHash<QString, double> &values, double time);
    bool liveCaptureActive() const { return live(); }
    void refreshLiveState();
    // Picked once per definition and channel settings, reused per sample.
    const LiveChannels &liveChannels() const;
    qsizetype liveBufferSize() const { return m_liveSamples.size(); }
    // The clock of the preview gate, milliseconds since the epoch.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    QVariantList fields() const;
    QVariantMap settings() const;
    QVariantList runs() const;
    QStringList channels() const;
    QVariantList livePoints() const { return m_livePoints; }
    bool live() const;
    bool busy() const { return m_busy; }
    QString status() const { return m_status; }
    QString detail() const { return m_detail; }
    QString correctionText() const;
    QString powerUnit() const;
    QString torqueUnit() const;
    QStringList dynoTypes() const;

    Q_INVOKABLE bool setSetting(const QString &key, const QVariant &value);
    Q_INVOKABLE void resetSettings();
    Q_INVOKABLE bool openLog(const QString &path);
    Q_INVOKABLE void setRunVisible(int index, bool visible);
    Q_INVOKABLE void setRunRange(int index, double lo, double hi);
    Q_INVOKABLE void removeRun(int index);
    Q_INVOKABLE void clearRuns();

signals:
    void settingsChanged();
    void runsChanged();
    void liveChanged();
    void stateChanged();

private:
    class ChannelReader;

    struct RunRef {
        int source = -1;
        int run = -1;
    };

    struct PointMapJob {
        RunRef ref;
        DynoPointMapRequest request;
    };
    struct BuiltPointMaps {
        RunRef ref;
        QVariantList points;
    };
    // Whether a change can alter point maps or the list of runs, or only
    // flags of runs whose maps stay.
    enum class RunsChange { Maps, Flags };

    void loadSettings();
    void saveSettings();
    QString projectSettingsPath() const;
    void logLoaded(const QString &path, const DynoLoadedLog &loaded);
    bool addLogSource(const QString &path, const QList<vl::dyno::Sample> &samples,
                      const std::shared_ptr<vl::mlg::MlgFile> &log, const QString &detail, QString *error);
    void recomputeSource(RunSource &source) const;
    RunRef runAt(int index) const;
    RangeOverride rangeFor(const RunSource &source, const vl::dyno::Run &run) const;
    DynoPointMapRequest pointMapRequest(const vl::dyno::Run &run, const RunSource *source, double lo,
                                        double hi) const;
    double channelValue(const RunSource &source, int sampleIndex, const QString &name) const;
    void publishRuns(RunsChange change);
    QList<PointMapJob> stalePointMaps() const;
    static QList<BuiltPointMaps> buildPointMaps(const QList<PointMapJob> &jobs);
    void installPointMaps(const QList<BuiltPointMaps> &built) const;
    void takePendingPointMaps() const;
    void pointMapsReady(quint64 revision);
    QVariantList buildRunMaps() const;
    void retirePointMaps(RunSource &source, qsizetype run = -1) const;
    void dropAllPointMaps();
    void addLivePull(const QList<vl::dyno::Run> &runs, qsizetype n);
    void dropLiveFront(qsizetype n);
    bool liveBufferPassesStart(double startRpm);
    double liveMedianInterval() const;
    void forgetLiveInterval(qsizetype index);
    void settingsReplaced();
    QString idleText() const;

    vl::project::ProjectManager *m_project = nullptr;
    QJsonObject m_settings = defaultSettings();
    QString m_projectPath;
    QList<RunSource> m_sources;
    QString m_status;
    QString m_detail;
    bool m_busy = false;
    bool m_connected = false;
    QList<vl::dyno::Sample> m_liveSamples;
    QList<QHash<QString, double>> m_liveValues;
    // The buffer's forward steps in time, sorted: their median thins the
    // samples without sorting them again per sample.
    QList<double> m_liveIntervals;
    QVariantList m_livePoints;
    qint64 m_lastPreviewMs = 0;
    // The live channels and the definition they were picked from.
    mutable std::optional<LiveChannels> m_liveChannels;
    mutable const vl::ini::IniFile *m_liveChannelsDefinition = nullptr;
    // Live samples ever buffered, and the count at the latest one past the
    // pull start rpm (0: none), once known; a settings change forgets it.
    qint64 m_liveAppended = 0;
    std::optional<qint64> m_livePastStart;
    int m_liveCounter = 0;
    std::function<qint64()> m_clock;
    // The change the run maps follow; a pool build for an earlier one is
    // dropped when it ends.
    quint64 m_runsRevision = 0;
    std::shared_ptr<std::atomic<quint64>> m_latestRevision = std::make_shared<std::atomic<quint64>>(0);
    mutable std::optional<QVariantList> m_runMaps;
    mutable QFuture<QList<BuiltPointMaps>> m_pendingMaps;
    mutable bool m_mapsPending = false;
    // Maps a change made stale, released on the pool at the next
    // publication: freeing a hundred thousand maps takes longer than the
    // change itself.
    mutable QList<QVariantList> m_retiredMaps;
};
