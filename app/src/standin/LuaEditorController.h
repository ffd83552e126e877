#pragma once

// Stand-in until the Lua editor is built: the surface the application
// controller, the comms wiring, the update controller and the main view use.

#include <QByteArray>
#include <QObject>
#include <QString>

class LuaEditorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit LuaEditorController(QObject *parent) : QObject(parent) {}

    bool busy() const { return m_busy; }
    void setBusy(bool busy)
    {
        m_busy = busy;
        emit changed();
    }
    void resetForProject() { ++m_resets; }
    int resetCount() const { return m_resets; }
    Q_INVOKABLE void open() { ++m_opens; }
    int openCount() const { return m_opens; }

public slots:
    void transferFinished(bool, const QString &) {}
    void transferProgress(int, int) {}

signals:
    void changed();
    void uploadRequested(int pageIndex, int offset, const QByteArray &bytes);

private:
    bool m_busy = false;
    int m_resets = 0;
    int m_opens = 0;
};
