#pragma once

// Stand-in until the datalog views are built: the surface the application
// controller, the comms wiring and the start-up use. It keeps the recorder
// state the comms side reports and shows no log.

#include "standin/DatalogStreamBatch.h"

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

public:
    DatalogController(vl::project::ProjectManager *, QObject *parent) : QObject(parent) {}

    QString error() const { return m_error; }
    bool recording() const { return m_recording; }
    bool dashboardPlayback() const { return false; }
    QHash<QString, double> cursorValues() const { return {}; }

    void resetLiveTab() {}
    void setRecordingState(bool active, const QString &, qlonglong, double, const QString &error)
    {
        const bool flipped = active != m_recording;
        m_recording = active;
        if (!error.isEmpty() && error != m_error) {
            m_error = error;
            emit errorChanged();
        }
        emit recordingChanged();
        if (flipped)
            emit tabsChanged();
    }
    void appendLiveBatch(const DatalogStreamBatch &) {}
    void startRecording(const QString &path, int rate, const QStringList &channels)
    {
        emit startRequested(path, rate, channels);
    }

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
