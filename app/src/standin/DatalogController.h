/*
 * Relays recording requests outward as signals and takes the recorder's state back through
 * setRecordingState(). startRecording() and stopRecording() change nothing here, so recording()
 * flips only once the other side has reported a new state. The log, cursor and playback getters
 * return constants, and live batches are dropped.
 */
#pragma once

// Stand-in until the datalog views are built: the surface the application
// controller, the comms wiring, the start-up and the main view use. It keeps
// the recorder state the comms side reports and holds no log, so there is
// nothing to play back.

#include "datalog/DatalogStreamBatch.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vl::project {
class ProjectManager;
}

class DatalogController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(bool dashboardPlayback READ dashboardPlayback NOTIFY cursorChanged)
    Q_PROPERTY(double recordedSeconds READ recordedSeconds NOTIFY recordingChanged)
    Q_PROPERTY(bool hasLog READ hasLog NOTIFY tabsChanged)
    Q_PROPERTY(double firstTime READ firstTime NOTIFY tabsChanged)
    Q_PROPERTY(double duration READ duration NOTIFY tabsChanged)
    Q_PROPERTY(double cursorA READ cursorA NOTIFY cursorChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY cursorChanged)
    Q_PROPERTY(bool reviewingLog READ reviewingLog NOTIFY cursorChanged)

public:
    DatalogController(vl::project::ProjectManager *, QObject *parent) : QObject(parent) {}

    QString error() const { return m_error; }
    bool recording() const { return m_recording; }
    bool dashboardPlayback() const { return false; }
    double recordedSeconds() const { return 0; }
    bool hasLog() const { return false; }
    double firstTime() const { return 0; }
    double duration() const { return 0; }
    double cursorA() const { return 0; }
    bool playing() const { return false; }
    bool reviewingLog() const { return false; }
    QHash<QString, double> cursorValues() const { return {}; }

    void resetLiveTab() {}
    // Every report emits recordingChanged, but tabsChanged needs a real flip: from idle, the
    // reports true, true, false give three recordingChanged and two tabsChanged. The path and both
    // numbers are ignored.
    void setRecordingState(bool active, const QString &, qlonglong, double, const QString &error)
    {
        // Has to be taken before the assignment below, after which the two values would always
        // match.
        const bool flipped = active != m_recording;
        m_recording = active;
        // An empty error leaves the stored text in place, and a repeat of the same text emits
        // nothing.
        if (!error.isEmpty() && error != m_error) {
            m_error = error;
            emit errorChanged();
        }
        emit recordingChanged();
        if (flipped)
            emit tabsChanged();
    }
    void appendLiveBatch(const DatalogStreamBatch &) {}
    // Performs no check and keeps none of the arguments; whoever is connected to startRequested
    // decides whether a recording begins.
    void startRecording(const QString &path, int rate, const QStringList &channels)
    {
        emit startRequested(path, rate, channels);
    }
    Q_INVOKABLE void stopRecording() { emit stopRequested(); }
    Q_INVOKABLE void setPlaying(bool) {}
    Q_INVOKABLE void step(int) {}
    Q_INVOKABLE void seek(double) {}
    Q_INVOKABLE void resumeRealtime() {}
    Q_INVOKABLE void closeLog() {}

signals:
    void cursorChanged();
    void errorChanged();
    void recordingChanged();
    void tabsChanged();
    void startRequested(const QString &path, int rate, const QStringList &channels);
    void stopRequested();
    void markerRequested(const QString &text);

private:
    QString m_error;
    bool m_recording = false;
};
