// Opening the console from a view.

#include "diagnostics/DiagnosticsController.h"

#include <QSignalSpy>
#include <QTest>

// Takes the notify signals from the meta-object instead of naming them, so a property added later
// is checked as well.
class DiagnosticsMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    // Opening the console only asks the session; no property changes.
    void setConsoleOpen()
    {
        DiagnosticsController diagnostics;
        QSignalSpy requested(&diagnostics, &DiagnosticsController::consoleOpenRequested);
        QList<QSignalSpy *> notifiers;
        const QMetaObject &meta = DiagnosticsController::staticMetaObject;
        // Starting at propertyOffset skips the properties inherited from QObject. Several
        // properties share proxyChanged, which merely gives it several spies.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            if (meta.property(i).hasNotifySignal())
                notifiers.append(new QSignalSpy(&diagnostics, meta.property(i).notifySignal()));
        diagnostics.setConsoleOpen(true);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toBool(), true);
        for (QSignalSpy *spy : notifiers)
            QCOMPARE(spy->size(), 0);
        // The spies are on the heap because a QObject cannot be copied into a list.
        qDeleteAll(notifiers);
    }
};

QTEST_GUILESS_MAIN(DiagnosticsMetaObjectTest)
#include "tst_diagnosticsmetaobject.moc"
