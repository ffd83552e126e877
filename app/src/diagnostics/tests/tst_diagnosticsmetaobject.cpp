// The property and method surface of the diagnostics tools that the views
// are written against.

#include "diagnostics/DiagnosticsController.h"
#include "diagnostics/PacketLogModel.h"

#include "MetaObjectRows.h"

#include <QSignalSpy>
#include <QTest>

class DiagnosticsMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    void diagnosticsController()
    {
        const QMetaObject &meta = DiagnosticsController::staticMetaObject;
        QCOMPARE(propertyRows(meta),
                 (QStringList{"consoleText QString r consoleChanged", "commandHistory QStringList r historyChanged",
                              "packetModel PacketLogModel* r -", "proxyRunning bool r proxyChanged",
                              "proxyClient bool r proxyChanged", "proxyPending bool r proxyChanged",
                              "proxyPort int r proxyChanged", "proxyStatus QString r proxyChanged",
                              "packetStats QString r packetStatsChanged", "refusedPeer QString r proxyChanged"}));
        QVERIFY(meta.property(meta.indexOfProperty("packetModel")).isConstant());
        QCOMPARE(methodSignatures(meta, QMetaMethod::Signal),
                 (QStringList{"consoleChanged()", "historyChanged()", "proxyChanged()", "packetStatsChanged()",
                              "consoleOpenRequested(bool)", "commandRequested(QString)",
                              "proxyStartRequested(int,bool)", "proxyStopRequested()",
                              "proxyPeerAllowed(QString,bool)"}));
        QCOMPARE(methodSignatures(meta, QMetaMethod::Slot),
                 (QStringList{"consoleReceived(QString)", "commandResult(QString,bool,QString)",
                              "proxyState(bool,bool,int,QString)",
                              "appendPackets(QVariantList,qlonglong,qlonglong,int)", "peerRefused(QString)"}));
        QCOMPARE(methodSignatures(meta, QMetaMethod::Method),
                 (QStringList{"setConsoleOpen(bool)", "sendCommand(QString)", "clearConsole()",
                              "startProxy(int,bool)", "stopProxy()", "clearPackets()", "saveConsole(QString)",
                              "savePackets(QString)", "allowProxyPeer(QString,bool)"}));
    }

    void packetLogModel()
    {
        const QMetaObject &meta = PacketLogModel::staticMetaObject;
        QCOMPARE(propertyRows(meta), QStringList());
        QCOMPARE(methodSignatures(meta, QMetaMethod::Method), QStringList{"details(int)"});
    }

    // Opening the console only asks the session; no property changes.
    void setConsoleOpen()
    {
        DiagnosticsController diagnostics;
        QSignalSpy requested(&diagnostics, &DiagnosticsController::consoleOpenRequested);
        QList<QSignalSpy *> notifiers;
        const QMetaObject &meta = DiagnosticsController::staticMetaObject;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            if (meta.property(i).hasNotifySignal())
                notifiers.append(new QSignalSpy(&diagnostics, meta.property(i).notifySignal()));
        diagnostics.setConsoleOpen(true);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toBool(), true);
        for (QSignalSpy *spy : notifiers)
            QCOMPARE(spy->size(), 0);
        qDeleteAll(notifiers);
    }
};

QTEST_GUILESS_MAIN(DiagnosticsMetaObjectTest)
#include "tst_diagnosticsmetaobject.moc"
