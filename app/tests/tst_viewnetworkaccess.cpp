// The view engine's network access: a request that would leave the machine
// ends at once with an error and no connection, whatever asks for it (a
// picture, a style sheet, a script's request); the program's own resources,
// the user's files and inline data still load. The controllers' own network
// access is untouched.

#include "LoopbackHttpServer.h"
#include "QmlViewFixture.h"
#include "startup/ViewNetworkAccess.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlContext>

#include <memory>

// The server is shared by all the rows and tests here, so its connection count keeps growing. Each
// check therefore compares with a count taken at the start of the same test, not with zero.
class ViewNetworkAccessTest : public QObject
{
    Q_OBJECT

    LoopbackHttpServer server;

private slots:
    void initTestCase()
    {
        // These bytes cannot be decoded as an image, so the Error status of the picture in
        // viewsReachNoHost() would appear even if they arrived. The unchanged connection count is
        // what shows that nothing was fetched.
        LoopbackHttpServer::Answer picture;
        picture.body = "not a picture";
        server.answer(QStringLiteral("/x.png"), picture);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        // The server's address and the temporary file are known only at run time, so the rows
        // carry placeholders that answers() replaces.
        QTest::newRow("loopback web address") << "@HTTP@/x.png" << false;
        QTest::newRow("secure web address") << "https://127.0.0.1:9/x.png" << false;
        QTest::newRow("host name") << "http://pictures.example.test/x.png" << false;
        QTest::newRow("file transfer") << "ftp://127.0.0.1:9/x.png" << false;
        QTest::newRow("unknown scheme") << "gopher://127.0.0.1:9/x" << false;
        // QUrl turns the scheme to lower case while parsing, so this row must end like the other
        // http rows.
        QTest::newRow("scheme in capitals") << "HTTP://127.0.0.1:9/x.png" << false;
        QTest::newRow("file of the user") << "@FILE@" << true;
        QTest::newRow("resource of the program") << "qrc:/qt/qml/Velmora/App/qml/controls/PlainToolTip.qml" << true;
        QTest::newRow("inline data") << "data:text/plain;base64,aGVsbG8=" << true;
    }
    void answers()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("note.txt")));
        // The file must not be empty, because the rows that load require some bytes back. Closing
        // it flushes the text to disk before the request reads it.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("hello") == 5);
        file.close();
        url.replace(QLatin1String("@HTTP@"), server.url(QString()));
        url.replace(QLatin1String("@FILE@"), QUrl::fromLocalFile(file.fileName()).toString());
        const int before = server.connections();

        std::unique_ptr<QNetworkAccessManager> network(makeViewNetworkAccess(nullptr));
        // The manager is the parent of its replies. Declared second, the reply is destroyed first
        // and leaves its parent; in the other order it would be deleted twice.
        std::unique_ptr<QNetworkReply> reply(network->get(QNetworkRequest(QUrl(url))));
        // The spy is connected after get() has returned, so even a refusal must emit finished
        // later, from the event loop. A signal sent inside get() would be missed and the wait
        // would run out.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.size(), 1);
        if (loads) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QVERIFY(!reply->readAll().isEmpty());
        } else {
            QCOMPARE(reply->error(), QNetworkReply::ContentAccessDenied);
            QVERIFY2(reply->errorString().startsWith(QLatin1String("The views load nothing from the network")),
                     qPrintable(reply->errorString()));
            QCOMPARE(reply->readAll(), QByteArray());
        }
        QCOMPARE(server.connections(), before);
    }

    // Through the program's view engine: a picture and a script's request
    // at the server fail without a connection; a controller's own request
    // still reaches it.
    void viewsReachNoHost()
    {
        const int before = server.connections();
        QmlViewFixture fixture;
        fixture.engine.rootContext()->setContextProperty(QStringLiteral("serverUrl"), server.url(QString()));
        // requestStatus starts at -1, so a later 0 means that the request did finish, but without
        // an HTTP status.
        QQuickItem *view = fixture.show(
            "Item { property int requestStatus: -1\n"
            "  Image { objectName: \"picture\"; source: serverUrl + \"/x.png\" }\n"
            "  Component.onCompleted: { const request = new XMLHttpRequest()\n"
            "    request.onreadystatechange = () => { if (request.readyState === XMLHttpRequest.DONE)\n"
            "      requestStatus = request.status }\n"
            "    request.open(\"GET\", serverUrl + \"/x.png\"); request.send() } }");
        QVERIFY2(view, qPrintable(fixture.warnings.join('\n')));
        auto *picture = QmlViewFixture::findItem(view, QStringLiteral("picture"));
        QVERIFY(picture);
        QTRY_COMPARE(picture->property("status").toInt(), 3); // Image.Error
        QTRY_COMPARE(view->property("requestStatus").toInt(), 0);
        // Leaves time for a late connection to be counted before the comparison.
        QTest::qWait(300);
        QCOMPARE(server.connections(), before);

        // A plain manager gets the answer from the same server, so the unchanged count above
        // cannot come from a server that was down.
        QNetworkAccessManager own;
        std::unique_ptr<QNetworkReply> reply(own.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/x.png"))))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->readAll(), QByteArray("not a picture"));
        QCOMPARE(server.connections(), before + 1);
        // Refusals are expected to be logged here, so they are dropped; whatever warning remains
        // fails the test.
        fixture.warnings.removeIf([](const QString &warning) {
            return warning.contains(QLatin1String("The views load nothing from the network"));
        });
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join('\n')));
    }
};

QTEST_MAIN(ViewNetworkAccessTest)
#include "tst_viewnetworkaccess.moc"
