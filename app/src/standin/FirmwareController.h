#pragma once

// Stand-in until firmware update is built: the surface the application
// controller, the comms wiring, the update controller and the main window
// use. No flash ever runs; the operation state is set from outside only.

#include <QObject>
#include <QString>

class FirmwareController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool operationActive READ operationActive NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit FirmwareController(QObject *parent) : QObject(parent) {}

    bool operationActive() const { return m_operationActive; }
    void setOperationActive(bool active)
    {
        if (active == m_operationActive)
            return;
        m_operationActive = active;
        emit changed();
    }
    bool busy() const { return false; }

public slots:
    void preparedForFlash(bool, const QString &) {}

signals:
    void changed();
    void prepareRequested(const QString &backupDir, bool backupTune, bool reboot);

private:
    bool m_operationActive = false;
};
