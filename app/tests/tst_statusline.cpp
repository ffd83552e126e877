// The status line's text: a text that tells of a state goes when a change
// that ends that state happens, and only then; a text that tells of
// something that happened stays until the next text.

#include "appcontroller/StatusLine.h"

#include <QTest>

Q_DECLARE_METATYPE(StatusLine::Changes)

class TestStatusLine : public QObject
{
    Q_OBJECT

private slots:
    void textEndsWithItsState_data()
    {
        using Change = StatusLine::Change;
        QTest::addColumn<StatusLine::Changes>("endedBy");
        QTest::addColumn<StatusLine::Changes>("happened");
        QTest::addColumn<bool>("goes");
        QTest::newRow("event text, link up") << StatusLine::Changes() << StatusLine::Changes(Change::Connected)
                                             << false;
        QTest::newRow("port failure, offline")
            << (Change::Connected | Change::WentOffline) << StatusLine::Changes(Change::WentOffline) << true;
        QTest::newRow("port failure, link up")
            << (Change::Connected | Change::WentOffline) << StatusLine::Changes(Change::Connected) << true;
        QTest::newRow("port failure, online again")
            << (Change::Connected | Change::WentOffline) << StatusLine::Changes(Change::WentOnline) << false;
        QTest::newRow("lost writes, offline")
            << StatusLine::Changes(Change::Connected) << StatusLine::Changes(Change::WentOffline) << false;
        QTest::newRow("lost writes, link up")
            << StatusLine::Changes(Change::Connected) << StatusLine::Changes(Change::Connected) << true;
        QTest::newRow("several at once")
            << StatusLine::Changes(Change::FastLinkStopped) << (Change::Connected | Change::FastLinkStopped) << true;
    }

    void textEndsWithItsState()
    {
        QFETCH(StatusLine::Changes, endedBy);
        QFETCH(StatusLine::Changes, happened);
        QFETCH(bool, goes);
        StatusLine line;
        QCOMPARE(line.text(), QStringLiteral("Ready"));
        QVERIFY(line.set(QStringLiteral("Told"), endedBy));
        QCOMPARE(line.happened(happened), goes);
        QCOMPARE(line.text(), goes ? QStringLiteral("Ready") : QStringLiteral("Told"));
        // The idle text that took its place ends with nothing.
        if (goes)
            QVERIFY(!line.happened(endedBy | happened));
    }

    // The next text replaces a state text along with what ends it; the same
    // text told again takes the ends it is told with.
    void nextTextTakesItsOwnEnds()
    {
        using Change = StatusLine::Change;
        StatusLine line;
        QVERIFY(line.set(QStringLiteral("Port failed"), Change::WentOffline));
        QVERIFY(line.set(QStringLiteral("Project saved")));
        QVERIFY(!line.happened(Change::WentOffline));
        QCOMPARE(line.text(), QStringLiteral("Project saved"));

        QVERIFY(!line.set(QStringLiteral("Project saved"), Change::Connected));
        QVERIFY(line.happened(Change::Connected));
        QCOMPARE(line.text(), QStringLiteral("Ready"));
    }

    // What happened goes with the next edit; a text told while an edit was
    // under way is that edit's own and goes with the one after.
    void anEditEndsWhatHappenedBeforeIt()
    {
        using Change = StatusLine::Change;
        StatusLine line;
        QVERIFY(line.set(QStringLiteral("Restore point created"), Change::Edited));
        QVERIFY(line.happened(Change::Edited));
        QCOMPARE(line.text(), QStringLiteral("Ready"));

        QVERIFY(line.set(QStringLiteral("rpmLimit: no such field"), Change::Edited, true));
        QVERIFY(!line.happened(Change::Edited));
        QCOMPARE(line.text(), QStringLiteral("rpmLimit: no such field"));
        QVERIFY(line.happened(Change::Edited));
        QCOMPARE(line.text(), QStringLiteral("Ready"));

        // A state text is not ended by an edit unless it says so.
        QVERIFY(line.set(QStringLiteral("Port failed"), Change::WentOffline));
        QVERIFY(!line.happened(Change::Edited));
    }

    // A sentence added joins the text as the next sentence of it and goes
    // with it, when what ends the text happens.
    void anAddedSentenceGoesWithTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("joined");
        QTest::newRow("a text without its full stop") << "Project saved" << "Project saved. P.vltune was kept.";
        QTest::newRow("a text of sentences") << "Reconnecting." << "Reconnecting. P.vltune was kept.";
    }

    void anAddedSentenceGoesWithTheText()
    {
        QFETCH(QString, text);
        QFETCH(QString, joined);
        using Change = StatusLine::Change;
        StatusLine line;
        QVERIFY(line.set(text, Change::WentOffline));
        const quint64 shown = line.shownCount();
        QVERIFY(line.add(QStringLiteral("P.vltune was kept.")));
        QCOMPARE(line.text(), joined);
        QVERIFY(!line.add(QString()));
        // An added sentence is no text of its own.
        QCOMPARE(line.shownCount(), shown);
        QVERIFY(line.happened(Change::WentOffline));
        QCOMPARE(line.text(), QStringLiteral("Ready"));
        QVERIFY(line.shownCount() > shown);
    }
};

QTEST_GUILESS_MAIN(TestStatusLine)
#include "tst_statusline.moc"
