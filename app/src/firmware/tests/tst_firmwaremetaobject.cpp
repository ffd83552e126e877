// The firmware controller's surface that the firmware window is written against.

#include "firmware/FirmwareController.h"

#include "MetaObjectRows.h"

#include <QTest>

// Pins the property rows and method signatures that FirmwareController exposes, reading them from
// staticMetaObject, so no controller is built here.
class FirmwareMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    void properties_data()
    {
        QTest::addColumn<QString>("row");
        const char *rows[] = {
            "busy bool r changed",           "operationActive bool r changed",  "prepared bool r changed",
            "status QString r changed",      "stage QString r changed",         "log QString r changed",
            "progress double r changed",     "packageSummary QString r changed", "currentSignature QString r changed",
            "backupDirectory QString r changed", "boards QVariantList r changed", "devices QVariantList r changed",
            "serialPorts QVariantList r changed", "serialIndex int r changed",  "targetBoard QString r changed",
            "dfuChip QString r changed",     "boardChoices QVariantList r changed", "suggestedBoard int r changed",
            "targetSource QString r changed", "usbAccessMissing bool r changed", "usbAccessCommand QString r -"};
        // The index becomes the first word of the row tag, as in "0 busy bool r changed", and
        // properties() parses it back out, so the array has to follow the order in which
        // propertyRows() lists the properties.
        int position = 0;
        for (const char *row : rows)
            QTest::addRow("%d %s", position++, row) << QString::fromLatin1(row);
    }
    void properties()
    {
        QFETCH(QString, row);
        const QStringList rows = propertyRows(FirmwareController::staticMetaObject);
        // Comes before at(position), which needs a list that long. Adding or removing a property
        // therefore fails all the rows, not just one.
        QCOMPARE(rows.size(), 21);
        const int position = QString::fromLatin1(QTest::currentDataTag()).section(' ', 0, 0).toInt();
        QCOMPARE(rows.at(position), row);
        const QMetaObject &meta = FirmwareController::staticMetaObject;
        // propertyOffset() skips inherited properties such as objectName, so position 20 reaches
        // usbAccessCommand itself.
        const QMetaProperty property = meta.property(meta.propertyOffset() + position);
        // Just the usbAccessCommand row may be constant; it is also the one row ending in "-"
        // instead of changed.
        QCOMPARE(property.isConstant(), row.startsWith("usbAccessCommand "));
    }

    void methods_data()
    {
        // The method type travels as an int and is cast back in methods().
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("signatures");
        QTest::newRow("signals") << int(QMetaMethod::Signal)
                                 << QStringList{"changed()", "prepareRequested(QString,bool,bool)"};
        QTest::newRow("slots") << int(QMetaMethod::Slot) << QStringList{"preparedForFlash(bool,QString)"};
        QTest::newRow("invokables") << int(QMetaMethod::Method)
                                    << QStringList{"loadFiles(QString,QString)", "loadBundle(QString)", "fetchCatalog()",
                                                   "downloadBundle(int)", "scanDevices()", "scanSerialPorts()",
                                                   "selectSerialPort(int)", "start(bool,bool,bool,bool,QString)",
                                                   "reconnect()", "setupUsbAccess()", "copyText(QString)"};
    }
    void methods()
    {
        QFETCH(int, type);
        QFETCH(QStringList, signatures);
        // List comparison is ordered, so the expected signatures must stand in the order
        // methodSignatures() returns them.
        QCOMPARE(methodSignatures(FirmwareController::staticMetaObject, QMetaMethod::MethodType(type)), signatures);
    }
};

QTEST_GUILESS_MAIN(FirmwareMetaObjectTest)
#include "tst_firmwaremetaobject.moc"
