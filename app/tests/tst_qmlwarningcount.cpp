// The count of QML warnings that fails a self-test scenario: what the view
// engine reports, and the script errors, binding loops and connections
// with nothing at one end that reach the message log past it, each once;
// other messages are not counted.

#include "startup/QmlWarningCount.h"

#include <QTest>

class TestQmlWarningCount : public QObject
{
    Q_OBJECT

private slots:
    void linesOfViewFaultsAreCounted_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("counted");
        QTest::newRow("script error of a going row")
            << "qrc:/qt/qml/Velmora/App/qml/FieldRow.qml:181: TypeError: Cannot call method 'refresh' of undefined"
            << true;
        QTest::newRow("name out of reach") << "qrc:/qt/qml/Velmora/App/qml/X.qml:3: ReferenceError: row is not defined"
                                           << true;
        QTest::newRow("binding loop")
            << "qrc:/qt/qml/Velmora/App/qml/dashboard/DashboardWidgetItem.qml:419:5: QML Rectangle: Binding loop "
               "detected for property \"height\""
            << true;
        QTest::newRow("disconnect with no sender") << "QObject::disconnect: Unexpected nullptr parameter" << true;
        QTest::newRow("connect with no sender") << "QObject::connect(QObject, Unknown): invalid nullptr parameter"
                                                << true;
        QTest::newRow("other message") << "QFont::setPointSize: Point size <= 0 (-1), must be greater than 0"
                                       << false;
    }
    void linesOfViewFaultsAreCounted()
    {
        QFETCH(QString, message);
        QFETCH(bool, counted);
        int count = 0;
        {
            QmlWarningCount counter(count);
            QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
            qWarning().noquote() << message;
        }
        QCOMPARE(count, counted ? 1 : 0);
        // Once the counter is gone nothing more is counted.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
        qWarning().noquote() << message;
        QCOMPARE(count, counted ? 1 : 0);
    }

    // A signal dropped from an object that is gone: Qt's own warning of it
    // is counted as it is printed.
    void aDisconnectFromNothingIsCounted()
    {
        int count = 0;
        QmlWarningCount counter(count);
        QObject receiver;
        QObject *gone = nullptr;
        QTest::ignoreMessage(QtWarningMsg, "QObject::disconnect: Unexpected nullptr parameter");
        QObject::disconnect(gone, &QObject::destroyed, &receiver, &QObject::deleteLater);
        QCOMPARE(count, 1);
    }

    // The engine prints what it reported to the log as well: counted once.
    void anEngineWarningCountsOnce()
    {
        const QString text = QStringLiteral("qrc:/qt/qml/Velmora/App/qml/Y.qml:7: TypeError: Cannot read property "
                                            "'x' of null");
        int count = 0;
        QmlWarningCount counter(count);
        counter.engineWarnings({text, QStringLiteral("qrc:/Z.qml:2: Unable to assign [undefined] to int")});
        QCOMPARE(count, 2);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
        qWarning().noquote() << text;
        QCOMPARE(count, 2);
        // The same fault again, printed past the engine, counts.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
        qWarning().noquote() << text;
        QCOMPARE(count, 3);
    }
};

QTEST_GUILESS_MAIN(TestQmlWarningCount)
#include "tst_qmlwarningcount.moc"
