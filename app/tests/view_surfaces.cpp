// The view-facing surface of the program's controllers, checked one way:
// each class's own properties (name, type, access, change signal) in
// declaration order, and its signals, slots and invokable methods, from the
// class's offset on. A renamed or added member that no table lists fails
// here before it can silently break a view or the self-test. Each class
// prints "surfaces: <class> ok" when its table holds.

#include "services/DiscordPresence.h"
#include "services/TelemetryController.h"
#include "services/UpdateController.h"

#include "MetaObjectRows.h"

#include <QtTest>

#include <cstdio>

namespace {

struct Surface {
    const QMetaObject *meta;
    QStringList properties;
    QStringList signalRows;
    QStringList slotRows;
    QStringList invokables;
};

const QList<Surface> &surfaces()
{
    static const QList<Surface> table{
        {&UpdateController::staticMetaObject,
         {"feed QString rw changed", "autoCheck bool rw changed", "autoInstall bool rw changed", "busy bool r changed",
          "available bool r changed", "downloaded bool r changed", "installed bool r changed",
          "version QString r changed", "status QString r changed", "targetVersion QString r changed",
          "notificationVisible bool r changed", "installOnClose bool r changed", "installRequested bool r changed"},
         {"changed()", "closeRequested()"},
         {},
         {"check()", "download()", "install()", "scheduleOnClose()", "dismissNotification()", "canClose()",
          "prepareClose()"}},
        {&TelemetryController::staticMetaObject,
         {"installationId QString r -", "status QString r changed"},
         {"changed()"},
         {"startSession()", "endSession()", "tickActivity()", "setActive(bool)", "recordFeature(QString)",
          "recordEcu(QString,QString,QString)", "flush()", "queueSession()", "sendNext()", "save()"},
         {}},
        {&DiscordPresence::staticMetaObject,
         {"enabled bool rw changed", "status QString r changed"},
         {"changed()"},
         {"start()", "update(QString,bool)", "shutdown()", "connectSocket()", "sendPresence(bool)",
          "writeFrame(uint,QByteArray)", "readFrames()"},
         {}},
    };
    return table;
}

void compareRows(const char *what, const QStringList &actual, const QStringList &expected)
{
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i)
        QVERIFY2(actual.value(i) == expected.value(i),
                 qPrintable(QStringLiteral("%1 row %2: \"%3\", expected \"%4\"")
                                .arg(QLatin1String(what))
                                .arg(i)
                                .arg(actual.value(i), expected.value(i))));
}

} // namespace

class ViewSurfaces : public QObject
{
    Q_OBJECT

private slots:
    void surface_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < surfaces().size(); ++i)
            QTest::newRow(surfaces().at(i).meta->className()) << i;
    }
    void surface()
    {
        QFETCH(int, index);
        const Surface &expected = surfaces().at(index);
        const QMetaObject &meta = *expected.meta;
        compareRows("property", propertyRows(meta), expected.properties);
        compareRows("signal", methodSignatures(meta, QMetaMethod::Signal), expected.signalRows);
        compareRows("slot", methodSignatures(meta, QMetaMethod::Slot), expected.slotRows);
        compareRows("invokable", methodSignatures(meta, QMetaMethod::Method), expected.invokables);
        std::printf("surfaces: %s ok\n", meta.className());
    }

    // The constant installation id is read once; a notify would make the
    // privacy page listen for nothing.
    void constantsStayConstant()
    {
        const QMetaObject &meta = TelemetryController::staticMetaObject;
        QVERIFY(meta.property(meta.indexOfProperty("installationId")).isConstant());
    }
};

QTEST_GUILESS_MAIN(ViewSurfaces)
#include "view_surfaces.moc"
