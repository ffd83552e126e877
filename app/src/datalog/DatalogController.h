#pragma once

// The datalog front end: the live log that a recording streams into and the
// logs opened from MLG files, as tabs; for the current tab the graph slots,
// the visible window, two cursors and playback, calculated channels, the
// recording requests to the ECU session and the viewer's preferences. Lives
// on the GUI thread; loading and calculated channels run on the global
// thread pool, and a result whose generation has moved on is dropped.

#include "datalog/DatalogData.h"
#include "datalog/DatalogStreamBatch.h"
#include "datalog/DatalogTab.h"
#include "datalog/DatalogTrace.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <memory>

class QTimer;

namespace vl::project {
class ProjectManager;
}
namespace vl::ini {
struct IniFile;
}

class DatalogController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY dataChanged)
    Q_PROPERTY(bool hasLog READ hasLog NOTIFY dataChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY dataChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QVariantList fields READ fields NOTIFY fieldsChanged)
    Q_PROPERTY(QVariantList markers READ markers NOTIFY dataChanged)
    Q_PROPERTY(int recordCount READ recordCount NOTIFY dataChanged)
    Q_PROPERTY(double duration READ duration NOTIFY dataChanged)
    Q_PROPERTY(double viewStart READ viewStart NOTIFY rangeChanged)
    Q_PROPERTY(double viewEnd READ viewEnd NOTIFY rangeChanged)
    Q_PROPERTY(double cursorA READ cursorA NOTIFY cursorChanged)
    Q_PROPERTY(double cursorB READ cursorB NOTIFY cursorChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playbackChanged)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY playbackChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(QString recordingPath READ recordingPath NOTIFY recordingChanged)
    Q_PROPERTY(qlonglong recordedSamples READ recordedSamples NOTIFY recordingChanged)
    Q_PROPERTY(double recordedSeconds READ recordedSeconds NOTIFY recordingChanged)
    Q_PROPERTY(bool followLive READ followLive WRITE setFollowLive NOTIFY rangeChanged)
    Q_PROPERTY(bool liveLog READ liveLog NOTIFY dataChanged)
    Q_PROPERTY(double firstTime READ firstTime NOTIFY dataChanged)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY tabsChanged)
    Q_PROPERTY(QStringList presets READ presets NOTIFY fieldsChanged)
    Q_PROPERTY(bool playbackToDash READ playbackToDash WRITE setPlaybackToDash NOTIFY cursorChanged)
    Q_PROPERTY(bool reviewingLog READ reviewingLog NOTIFY cursorChanged)
    Q_PROPERTY(bool dashboardPlayback READ dashboardPlayback NOTIFY cursorChanged)
    // The recording of this run, or else the last one the project made
    // while its file is still there; what "Open last recording" opens.
    Q_PROPERTY(QString lastRecordingPath READ lastRecordingPath NOTIFY recordingChanged)

public:
    explicit DatalogController(vl::project::ProjectManager *projects = nullptr, QObject *parent = nullptr);
    ~DatalogController() override;

    bool busy() const { return m_busy; }
    bool hasLog() const { return m_log && !m_log->times.isEmpty(); }
    QString filePath() const { return m_log ? m_log->path : QString(); }
    QString error() const { return m_error; }
    QVariantList fields() const;
    QVariantList markers() const;
    int recordCount() const { return m_log ? int(m_log->times.size()) : 0; }
    double duration() const { return lastTime(); }
    double viewStart() const { return m_viewStart; }
    double viewEnd() const { return m_viewEnd; }
    double cursorA() const { return m_cursorA; }
    double cursorB() const { return m_cursorB; }
    bool playing() const;
    double speed() const { return m_speed; }
    void setSpeed(double speed);
    bool recording() const { return m_recording; }
    QString recordingPath() const { return m_recordingPath; }
    QString lastRecordingPath() const;
    qlonglong recordedSamples() const { return m_recordedSamples; }
    double recordedSeconds() const { return m_recordedSeconds; }
    bool followLive() const { return m_followLive; }
    bool liveLog() const { return m_log && m_log == m_liveData; }
    double firstTime() const;
    QVariantList tabs() const;
    int currentTab() const { return m_currentTab; }
    QStringList presets() const;
    bool playbackToDash() const { return m_playbackToDash; }
    void setPlaybackToDash(bool on);
    bool reviewingLog() const { return m_reviewing && hasLog(); }
    bool dashboardPlayback() const { return reviewingLog() && m_playbackToDash; }

    // Log data, loading, tabs.
    Q_INVOKABLE void openLog(QString path);
    Q_INVOKABLE void selectTab(int index);
    Q_INVOKABLE void closeTab(int index);
    Q_INVOKABLE void closeLog();

    // Window, cursors and playback.
    Q_INVOKABLE void setRange(double start, double end);
    Q_INVOKABLE void fit();
    Q_INVOKABLE void zoom(double factor, double anchor);
    Q_INVOKABLE void pan(double seconds);
    Q_INVOKABLE void seek(double seconds, bool secondary = false);
    Q_INVOKABLE void step(int direction);
    Q_INVOKABLE void setPlaying(bool playing);
    Q_INVOKABLE void setFollowLive(bool follow);
    Q_INVOKABLE void resumeRealtime();
    Q_INVOKABLE QString valueText(int field, double time) const;
    Q_INVOKABLE QString deltaText(int field) const;
    Q_INVOKABLE double valueForChannel(const QString &name) const;

    // Graph slots, axis options, presets and trace reduction.
    Q_INVOKABLE int graphSlot(int graph, int slot) const;
    Q_INVOKABLE bool setGraphSlot(int graph, int slot, int field);
    Q_INVOKABLE int graphForField(int field) const;
    Q_INVOKABLE bool assignField(int field, int graph);
    Q_INVOKABLE QVariantMap axisOptions(int graph, int slot) const;
    Q_INVOKABLE bool setAxisOptions(int graph, int slot, const QVariantMap &options);
    Q_INVOKABLE QVariantList graphData(int graph, int pixels) const;
    // The same traces with their points in compact form, for a painter.
    QList<DatalogTrace> graphTraces(int graph, int pixels) const;
    Q_INVOKABLE void applyPreset(int index);

    // Calculated channels, recording requests and preferences.
    Q_INVOKABLE void addMathChannel(const QString &name, const QString &expression, const QString &units);
    Q_INVOKABLE void startRecording(QString path, int rate = 50, const QStringList &channels = {});
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void addMarker(const QString &text);
    Q_INVOKABLE QVariantMap preference(const QString &key) const;
    Q_INVOKABLE void setPreference(const QString &key, const QVariantMap &value);

    // For the rest of the program.
    void resetLiveTab();
    QList<std::shared_ptr<DatalogData>> openLogs() const;
    void appendLiveBatch(const DatalogStreamBatch &batch);
    void setRecordingState(bool active, const QString &path, qint64 samples, double seconds, const QString &error);
    QHash<QString, double> cursorValues() const;

    // Loads an MLG file into a new record; the loader of openLog. A note
    // about a cut tail comes back separately, since such a log is kept.
    struct LoadResult {
        std::shared_ptr<DatalogData> log;
        QString note;
    };
    static LoadResult loadLog(const QString &path);

signals:
    void dataChanged();
    void fieldsChanged();
    void errorChanged();
    void rangeChanged();
    void cursorChanged();
    void playbackChanged();
    void recordingChanged();
    void selectionChanged();
    void tabsChanged();
    void startRequested(const QString &path, int rate, const QStringList &channels);
    void stopRequested();
    void markerRequested(const QString &text);

private:
    void setError(const QString &text);
    void rememberRecording(const QString &path);
    int recordIndexAt(double seconds) const;
    double lastTime() const;
    void storeTabState();
    void activateTab(int index, bool byUser);
    void installLog(const std::shared_ptr<DatalogData> &log, bool live);
    void loadFinished(int generation, const LoadResult &result);
    void dropPendingJobs();
    void setReviewing(bool reviewing);
    void stopPlayback();
    void playbackStep();
    double logSpan() const;
    void restoreGraphLayout();
    void refillEmptiedGraphs(const QVariantList &entries);
    void storeGraphLayout();
    void clearGraphSlots();
    const vl::ini::IniFile *definition() const;
    QString fieldChannel(int field) const;
    const ExtremesPyramid *fieldExtremes(int field) const;
    // The traces of graphTraces and, when maps is given, their points as
    // graphData lists them, one list per trace.
    QList<DatalogTrace> reduceGraph(int graph, int pixels, QList<QVariantList> *maps) const;
    void emitAllViewSignals();

    vl::project::ProjectManager *m_projects = nullptr;
    std::shared_ptr<DatalogData> m_log;
    std::array<int, kDatalogGraphSlots> m_graphSlots{};
    std::array<QVariantMap, kDatalogGraphSlots> m_axisOptions;
    QList<DatalogTab> m_tabs;
    int m_currentTab = -1;
    std::shared_ptr<DatalogData> m_liveData;
    bool m_followLive = false;
    bool m_playbackToDash = true;
    bool m_reviewing = false;
    QTimer *m_playbackTimer = nullptr;
    QElapsedTimer m_playbackClock;
    QString m_error;
    QString m_recordingPath;
    bool m_busy = false;
    bool m_recording = false;
    double m_viewStart = 0;
    double m_viewEnd = 1;
    double m_cursorA = 0;
    double m_cursorB = 0;
    double m_speed = 1.0;
    double m_recordedSeconds = 0;
    double m_playbackAnchor = 0;
    qint64 m_recordedSamples = 0;
    int m_generation = 0;
    // The point lists of the last graphData, shared with its caller. The
    // next call writes its points over those its caller has let go of.
    mutable QList<QVariantList> m_lastPointMaps;
};
