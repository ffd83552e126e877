// The rule that keeps the program from looking up or contacting a service
// address a build left at its placeholder.

#include "base/PlaceholderHost.h"

#include <QTest>

class TestPlaceholderHost : public QObject
{
    Q_OBJECT

private slots:
    // The rows tie the match to the last whole label of the host name, whatever its case and
    // whether a port or path follows.
    void placeholder_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("built-in registry") << "https://plugins.velmora.invalid/api/velmora/plugins" << true;
        QTest::newRow("built-in firmware server") << "https://firmware.velmora.invalid" << true;
        QTest::newRow("capitals") << "https://UPDATES.Velmora.INVALID/feed" << true;
        // A final dot marks a fully qualified name, so the label before it is the one that counts.
        QTest::newRow("final dot") << "https://telemetry.velmora.invalid./api" << true;
        QTest::newRow("the bare name") << "http://invalid/x" << true;
        QTest::newRow("with a port") << "https://a.invalid:8443/x" << true;
        // A bare test for the ending would take this name too; the label must be the whole word.
        QTest::newRow("name ending in the word") << "https://notinvalid/x" << false;
        QTest::newRow("word inside the name") << "https://invalid.example.com/x" << false;
        QTest::newRow("loopback") << "http://127.0.0.1:8080/feed" << false;
        QTest::newRow("real name") << "https://example.com/x" << false;
        // A URL without a host is no placeholder, so an empty host must give false.
        QTest::newRow("no host") << "file:///tmp/feed" << false;
    }
    void placeholder()
    {
        QFETCH(QString, url);
        QFETCH(bool, placeholder);
        QCOMPARE(vl::isPlaceholderHost(QUrl(url)), placeholder);
    }
};

QTEST_GUILESS_MAIN(TestPlaceholderHost)
#include "tst_placeholderhost.moc"
