// The read host against worker-less sessions: the check order of every
// read, queueing and cancelling, subscriptions and their events, derived
// channels, settings, and the host's own capability check.

#include "plugins/ReadHost.h"
#include "plugins/ReadReply.h"

#include "DetachedSession.h"
#include "SpecialFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace vl::plugins;

namespace {

// The tune capabilities are left out, so the fixture's plug-in is refused the tune operations.
constexpr quint64 kReadCaps = VL_CAP_PROJECT_READ | VL_CAP_CHANNELS_READ | VL_CAP_DATALOG_READ | VL_CAP_SETTINGS;

// A complete body of twelve members that passes the shape checks, from which a test changes what
// it is about. Generation "2" is the one the host has once Fixture is built; checkSteps makes sure
// of it.
QJsonObject request(quint32 op, const QString &generation = QStringLiteral("2"))
{
    return QJsonObject{{QStringLiteral("op"), double(op)},     {QStringLiteral("generation"), generation},
                       {QStringLiteral("handle"), QJsonObject{}}, {QStringLiteral("offset"), 0},
                       {QStringLiteral("count"), 1},            {QStringLiteral("flags"), 0},
                       {QStringLiteral("schema"), 0},           {QStringLiteral("id"), QString()},
                       {QStringLiteral("text"), QString()},     {QStringLiteral("channels"), QJsonArray{}},
                       {QStringLiteral("value"), 0},            {QStringLiteral("timestamp"), 0}};
}

// Takes the body by value, so the caller's object stays as it was and calls can be nested.
QJsonObject with(QJsonObject body, const QString &key, const QJsonValue &value)
{
    body.insert(key, value);
    return body;
}

// In the cases below, 0 is success, 1 a malformed request, 3 a missing capability, 4 a limit, 5 a
// session that may not read, 7 an unknown operation, 8 something stale or gone, 9 a cancelled
// read, 12 a conflict with what is stored or defined, 13 something not found and 14 a settings
// file that cannot be used.
int code(const QJsonObject &reply)
{
    return reply.value(QLatin1String("code")).toInt();
}

// Member order matters: the host's constructor needs the folder, so dir comes before it. The
// plug-in's session comes last and is therefore destroyed first, while the host is still there to
// notice.
struct Fixture {
    Fixture()
        : host(nullptr, dir.filePath(QStringLiteral("plugin-settings.ini")))
        , plugin(QStringLiteral("dev.test.reader"), kReadCaps)
    {
        // Time stands still until a test changes now, so ages are exact and nothing has to sleep.
        // The lambda keeps this, so the fixture must stay where it was built.
        host.setClock([this] { return now; });
        // Without this the host answers 5 to whatever the session asks.
        host.attachSession(&plugin.session);
        host.setProject(QStringLiteral("/p/demo.vlproj"), QStringLiteral("demo"), catalog(),
                        QStringLiteral("sig 1"));
        host.setLive(true);
    }

    // The order counts: list replies follow it, with derived channels after it.
    static QJsonArray catalog()
    {
        return QJsonArray{readItem(QStringLiteral("rpm"), QStringLiteral("RPM"), QStringLiteral("rpm"), 0, 0, 0, 0),
                          readItem(QStringLiteral("map"), QStringLiteral("MAP"), QStringLiteral("kPa"), 0, 0, 0, 0)};
    }

    // The timestamp is ten times the sequence, so snapshot 3 carries 30. It does not decide
    // freshness: snapshot 5 carries 50 while the clock says 1000, and is still fresh. The host
    // counts from the moment of the push.
    void push(quint64 sequence, double rpm = 1000)
    {
        LiveSnapshot snapshot;
        snapshot.sequence = sequence;
        snapshot.timestamp = double(sequence) * 10;
        snapshot.values = {{QStringLiteral("rpm"), rpm}, {QStringLiteral("map"), 90}};
        host.pushSnapshot(snapshot);
    }

    // Answers at once, without the queue that a "read" message received by the session goes
    // through.
    QJsonObject read(const QJsonObject &body) { return host.dispatch(&plugin.session, body); }

    QString generation() const { return QString::number(host.generation()); }

    // Pumps once and returns the read events sent.
    QList<SentEnvelope> pump()
    {
        // take also removes what it returns, so a second call shows just the events sent since the
        // first.
        host.pumpEvents();
        return plugin.take(QStringLiteral("read_event"));
    }

    QTemporaryDir dir;
    qint64 now = 1000;
    ReadHost host;
    DetachedSession plugin;
};

} // namespace

class TestReadHost : public QObject
{
    Q_OBJECT

private slots:
    void checkSteps_data();
    void checkSteps();
    void sessionStateAndNoProject();
    void channelReadsAndPaging();
    void subscriptionsAndEvents();
    void staleNoticeAndAck();
    void derivedChannels_data();
    void derivedChannels();
    void publish();
    void settings();
    void settingsFileNotToReplaceStays_data();
    void settingsFileNotToReplaceStays();
    void queueCancelAndLimit();
    void hostChecksTheGrantedMask();
    void refusedEventSendIsRetried();
    void deletedSessionTakesItsReads();
};

void TestReadHost::checkSteps_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("expected");
    // Op 3 without channels is an error by itself, so rows about something else start from rpm.
    const QJsonObject base = request(3);
    const QJsonObject rpm = with(base, QStringLiteral("channels"), QJsonArray{QStringLiteral("rpm")});
    QTest::newRow("valid") << rpm << 0;
    QTest::newRow("thirteenth member") << with(rpm, QStringLiteral("extra"), 1) << 1;
    QJsonObject missing = rpm;
    missing.remove(QStringLiteral("timestamp"));
    QTest::newRow("no timestamp") << missing << 1;
    // "01" and "+1" both mean 1, which would be stale and answer 8. The expected 1 shows that the
    // form is checked before the value. The last text is one more than a quint64 can hold.
    for (const char *generation : {"01", "+1", "", "18446744073709551616"})
        QTest::newRow(qPrintable(QStringLiteral("generation '%1'").arg(QLatin1String(generation))))
            << with(rpm, QStringLiteral("generation"), QLatin1String(generation)) << 1;
    QTest::newRow("count 1.5") << with(rpm, QStringLiteral("count"), 1.5) << 1;
    QTest::newRow("count -1") << with(rpm, QStringLiteral("count"), -1) << 1;
    QTest::newRow("17 channels") << with(rpm, QStringLiteral("channels"), QJsonArray::fromStringList(QStringList(17, QStringLiteral("rpm")))) << 1;
    QTest::newRow("id with NUL") << with(rpm, QStringLiteral("id"), QStringLiteral("a") + QChar(0)) << 1;
    // Passed as doubles because 4294967295 does not fit an int. The list takes both ends of the
    // range and gaps between the known operations.
    for (double op : {0.0, 14.0, 19.0, 29.0, 39.0, 40.0, 4294967295.0})
        QTest::newRow(qPrintable(QStringLiteral("op %1").arg(op))) << with(rpm, QStringLiteral("op"), op) << 7;
    // No tune handler is set here, yet the answer is about the capability, so that is judged
    // before a handler is needed.
    QTest::newRow("tune read without tune.read") << request(21) << 3;
    QTest::newRow("burn without tune.burn") << request(27) << 3;
    // Other rows send an empty handle, which passes. One with content must be well formed, even
    // for op 3, which reads by channel name.
    QTest::newRow("handle kind 0") << with(rpm, QStringLiteral("handle"), handleObject(1, 0, 1, 1, 0)) << 1;
    QTest::newRow("handle not canonical")
        << with(rpm, QStringLiteral("handle"),
                QJsonObject{{"session", "01"}, {"project", "0"}, {"slot", 1}, {"generation", 1}, {"kind", 4}})
        << 1;
    // Which flags are allowed depends on the operation: op 4 takes 1 but not 2, and op 11 takes 2
    // but neither 1 nor 3.
    QTest::newRow("op 1 flags 1") << with(request(1), QStringLiteral("flags"), 1) << 1;
    QTest::newRow("op 4 flags 2") << with(with(rpm, QStringLiteral("op"), 4), QStringLiteral("flags"), 2) << 1;
    QTest::newRow("op 11 flags 1") << with(request(11), QStringLiteral("flags"), 1) << 1;
    QTest::newRow("op 11 flags 3") << with(request(11), QStringLiteral("flags"), 3) << 1;
    QTest::newRow("stale generation") << with(rpm, QStringLiteral("generation"), QStringLiteral("1")) << 8;
    // Op 1 does not compare the generation, so it also serves a plug-in that holds an old one.
    QTest::newRow("op 1 any generation") << request(1, QStringLiteral("77")) << 0;
    // A page of op 2 has 1 to 32 entries. A count outside that is a limit error, while a negative
    // or fractional one is malformed.
    QTest::newRow("op 2 count 0") << with(request(2), QStringLiteral("count"), 0) << 4;
    QTest::newRow("op 2 count 33") << with(request(2), QStringLiteral("count"), 33) << 4;
    QTest::newRow("op 5 count 0") << with(request(5), QStringLiteral("count"), 0) << 4;
    QTest::newRow("op 3 no channels") << base << 1;
    QTest::newRow("op 3 repeated channel")
        << with(base, QStringLiteral("channels"), QJsonArray{QStringLiteral("rpm"), QStringLiteral("rpm")}) << 1;
    // This name is not in the catalog either, but it answers 1 and not the 13 of an unknown
    // channel, so names are checked for form before they are looked up.
    QTest::newRow("op 3 257-byte name")
        << with(base, QStringLiteral("channels"), QJsonArray{QString(257, QLatin1Char('r'))}) << 1;
    QTest::newRow("op 3 empty name") << with(base, QStringLiteral("channels"), QJsonArray{QString()}) << 1;
    QTest::newRow("op 3 unknown channel") << with(base, QStringLiteral("channels"), QJsonArray{QStringLiteral("egt")})
                                          << 13;
    QTest::newRow("op 9 without handler") << request(9) << 13;
    QTest::newRow("op 23 without tune.apply") << request(23) << 3;
}

void TestReadHost::checkSteps()
{
    QFETCH(QJsonObject, body);
    QFETCH(int, expected);
    Fixture fixture;
    // If the generation were another, the rows would answer 8 whatever else they test.
    QCOMPARE(fixture.host.generation(), quint64(2));
    const QJsonObject reply = fixture.read(body);
    QCOMPARE(code(reply), expected);
    // A refusal is the empty reply with its code and nothing more. Successful replies carry data,
    // so there the code alone is compared.
    if (expected != 0)
        QCOMPARE(reply, readReply(quint32(expected)));
}

void TestReadHost::sessionStateAndNoProject()
{
    Fixture fixture;
    DetachedSession stranger(QStringLiteral("dev.test.stranger"), kReadCaps);
    // The stranger has the same capabilities as the fixture's plug-in; what it lacks is being
    // attached.
    QCOMPARE(code(fixture.host.dispatch(&stranger.session, request(1))), 5);
    // Stopping ends reading, while Starting already allows it, before the session is Ready.
    fixture.plugin.session.setDetachedState(PluginSession::Stopping);
    QCOMPARE(code(fixture.read(request(1))), 5);
    fixture.plugin.session.setDetachedState(PluginSession::Starting);
    QCOMPARE(code(fixture.read(request(1))), 0);

    // Op 1 needs no project; user settings neither; channel ops do.
    fixture.host.setProject(QString(), QString(), {}, QString());
    const QJsonObject context = fixture.read(request(1));
    QCOMPARE(code(context), 0);
    QCOMPARE(context.value(QLatin1String("total")).toInt(), 0);
    QVERIFY(context.value(QLatin1String("items")).toArray().isEmpty());
    // User settings belong to no project, so this put succeeds although it names generation 0.
    QJsonObject put = request(12, QStringLiteral("0"));
    put.insert(QStringLiteral("id"), QStringLiteral("key"));
    put.insert(QStringLiteral("schema"), 1);
    QCOMPARE(code(fixture.read(put)), 0);
    // The generation is the current one, so the 8 comes from the missing project.
    QCOMPARE(code(fixture.read(request(2, fixture.generation()))), 8);
    // Flag 2 selects the project scope, which needs a project to store into.
    put.insert(QStringLiteral("flags"), 2);
    QCOMPARE(code(fixture.read(put)), 8);
}

void TestReadHost::channelReadsAndPaging()
{
    Fixture fixture;
    const QJsonObject context = fixture.read(request(1));
    QCOMPARE(context.value(QLatin1String("text")).toString(), QStringLiteral("demo"));
    QCOMPARE(context.value(QLatin1String("flags")).toInt(), 4);
    QCOMPARE(context.value(QLatin1String("items")).toArray().at(0).toObject().value(QLatin1String("label")).toString(),
             QStringLiteral("sig 1"));

    // Before any snapshot: an empty snapshot, stale.
    QJsonObject read = with(request(3), QStringLiteral("channels"), QJsonArray{QStringLiteral("map")});
    QJsonObject item = fixture.read(read).value(QLatin1String("items")).toArray().at(0).toObject();
    // Item flag 1 marks a fresh value and 2 a stale one. A known channel without a snapshot still
    // gets an item instead of an error.
    QCOMPARE(item.value(QLatin1String("flags")).toInt(), 2);
    // The time comes from the injected clock, which still stands at 1000.
    QCOMPARE(fixture.host.lastChannelReadMs(), qint64(1000));
    fixture.push(5, 1234);
    item = fixture.read(read).value(QLatin1String("items")).toArray().at(0).toObject();
    QCOMPARE(item.value(QLatin1String("flags")).toInt(), 1);
    // The snapshot carries values alone; the units are joined in from the catalog.
    QCOMPARE(item.value(QLatin1String("units")).toString(), QStringLiteral("kPa"));
    QCOMPARE(item.value(QLatin1String("sequence")).toString(), QStringLiteral("5"));
    // No new snapshot comes, so age alone turns the item from fresh to stale.
    fixture.now += 501;
    item = fixture.read(read).value(QLatin1String("items")).toArray().at(0).toObject();
    QCOMPARE(item.value(QLatin1String("flags")).toInt(), 2);

    // Pages stop before 48,000 bytes; an offset past the end pages nothing.
    QJsonArray big;
    // An item has over 4000 bytes, so about eleven fit in a page. From offset 2 there are 28 left,
    // and a page of all of them would be over 112,000 bytes; fewer than 28 proves that size ended
    // the page.
    for (int i = 0; i < 30; ++i)
        big.append(readItem(QStringLiteral("ch%1").arg(i), QString(4000, QLatin1Char('x')), QString(), 0, 0, 0, 0));
    fixture.host.setProject(QStringLiteral("/p/demo.vlproj"), QStringLiteral("demo"), big, QString());
    QJsonObject list = with(with(request(2, fixture.generation()), QStringLiteral("count"), 32), QStringLiteral("offset"), 2);
    QJsonObject page = fixture.read(list);
    QCOMPARE(page.value(QLatin1String("total")).toInt(), 30);
    QCOMPARE(page.value(QLatin1String("offset")).toInt(), 2);
    const int taken = int(page.value(QLatin1String("items")).toArray().size());
    QVERIFY(taken >= 10 && taken < 28);
    // The two extra bytes are the brackets of the array.
    QVERIFY(QJsonDocument(page.value(QLatin1String("items")).toArray()).toJson(QJsonDocument::Compact).size() <= 48002);
    // The largest 32-bit offset: adding the count of 32 in 32 bits would wrap around to 31 and
    // serve the wrong items. The total is still reported.
    page = fixture.read(with(list, QStringLiteral("offset"), 4294967295.0));
    QCOMPARE(page.value(QLatin1String("total")).toInt(), 30);
    QVERIFY(page.value(QLatin1String("items")).toArray().isEmpty());
}

void TestReadHost::subscriptionsAndEvents()
{
    Fixture fixture;
    // The first event of a Ready session is the project event.
    QList<SentEnvelope> events = fixture.pump();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].body.value(QLatin1String("event")).toInt(), 1);
    // Events are numbered in the request field, and an acknowledgement must name that number.
    QCOMPARE(events[0].request, 1u);
    emit fixture.plugin.session.readAck(1);

    // Pushed before subscribing, so both subscriptions start after sequence 10 and expect 11 next.
    fixture.push(10);
    QJsonObject subscribe = with(request(4), QStringLiteral("channels"), QJsonArray{QStringLiteral("rpm")});
    const QJsonObject first = fixture.read(subscribe);
    QCOMPARE(code(first), 0);
    // Flag 1 asks for the latest value alone. The same channel can be subscribed to twice, with a
    // handle for each.
    const QJsonObject latest = fixture.read(with(subscribe, QStringLiteral("flags"), 1));
    QCOMPARE(fixture.host.subscriptionCount(), 2);
    fixture.push(13);
    fixture.push(14);
    fixture.push(15);

    // Missed 11 and 12: gaps 2 for the first; latest-only takes 15 alone.
    events = fixture.pump();
    // Both subscriptions have news, but a session gets one event at a time.
    QCOMPARE(events.size(), 1);
    QJsonObject body = events[0].body;
    QCOMPARE(body.value(QLatin1String("handle")).toObject(), first.value(QLatin1String("handle")).toObject());
    QCOMPARE(body.value(QLatin1String("gaps")).toInt(), 2);
    QCOMPARE(body.value(QLatin1String("items")).toArray().size(), 3);
    QVERIFY(fixture.pump().isEmpty()); // waits for the acknowledgement
    // An acknowledgement with another number is ignored and releases nothing.
    emit fixture.plugin.session.readAck(events[0].request + 7);
    QVERIFY(fixture.pump().isEmpty());
    emit fixture.plugin.session.readAck(events[0].request);
    events = fixture.pump();
    QCOMPARE(events.size(), 1);
    body = events[0].body;
    QCOMPARE(body.value(QLatin1String("handle")).toObject(), latest.value(QLatin1String("handle")).toObject());
    // From 10 to 15 it skipped four: 11 and 12 were not pushed, and 13 and 14 gave way to the
    // newer 15.
    QCOMPARE(body.value(QLatin1String("gaps")).toInt(), 4);
    QCOMPARE(body.value(QLatin1String("items")).toArray().size(), 1);

    // Unsubscribe once, then the handle names nothing.
    QJsonObject unsubscribe = with(request(5), QStringLiteral("handle"), first.value(QLatin1String("handle")));
    QCOMPARE(code(fixture.read(unsubscribe)), 0);
    QCOMPARE(code(fixture.read(unsubscribe)), 8);

    // The 65th subscription of a session is refused.
    for (int i = 1; i < 64; ++i)
        QCOMPARE(code(fixture.read(subscribe)), 0);
    // One subscription was left after the unsubscribe and the loop added 63, so this would be the
    // 65th.
    QCOMPARE(code(fixture.read(subscribe)), 4);

    // A new project drops them and announces itself.
    emit fixture.plugin.session.readAck(events[0].request);
    // The acknowledgement just before this clears the outstanding event, which would otherwise
    // hold back the project event.
    fixture.host.setProject(QStringLiteral("/p/other"), QStringLiteral("other"), Fixture::catalog(), QString());
    QCOMPARE(fixture.host.subscriptionCount(), 0);
    // The generation is current, so the 8 is about the handle, which went with the old project.
    QCOMPARE(code(fixture.read(with(with(request(5), QStringLiteral("generation"), fixture.generation()),
                                    QStringLiteral("handle"), latest.value(QLatin1String("handle"))))),
             8);
    events = fixture.pump();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].body.value(QLatin1String("event")).toInt(), 1);
    QCOMPARE(events[0].body.value(QLatin1String("generation")).toString(), fixture.generation());

    // A restarted session refuses its old handles.
    const QJsonObject handle = fixture.read(with(subscribe, QStringLiteral("generation"), fixture.generation()))
                                   .value(QLatin1String("handle"))
                                   .toObject();
    // These three states play a restart on the same session object. The project and its generation
    // stay, so the refusal below comes from the restart.
    fixture.plugin.session.setDetachedState(PluginSession::Stopped);
    fixture.plugin.session.setDetachedState(PluginSession::Starting);
    fixture.plugin.session.setDetachedState(PluginSession::Ready);
    QCOMPARE(code(fixture.read(with(with(request(5), QStringLiteral("generation"), fixture.generation()),
                                    QStringLiteral("handle"), handle))),
             8);
}

void TestReadHost::staleNoticeAndAck()
{
    Fixture fixture;
    // Gets the project event out of the way, so the pumps below show subscription events alone.
    emit fixture.plugin.session.readAck(fixture.pump().value(0).request);
    fixture.push(1);
    fixture.read(with(request(4), QStringLiteral("channels"), QJsonArray{QStringLiteral("rpm")}));
    fixture.read(with(request(4), QStringLiteral("channels"), QJsonArray{QStringLiteral("map")}));
    // Snapshot 1 came before both subscriptions and is not news to them.
    QVERIFY(fixture.pump().isEmpty());
    fixture.now += 600;
    // One stale notice per subscription, then nothing.
    for (int round = 0; round < 2; ++round) {
        // The two subscriptions turn stale together, but with one event outstanding at a time
        // their notices take two rounds.
        const QList<SentEnvelope> events = fixture.pump();
        QCOMPARE(events.size(), 1);
        const QJsonObject item = events[0].body.value(QLatin1String("items")).toArray().at(0).toObject();
        QCOMPARE(item.value(QLatin1String("flags")).toInt(), 2);
        emit fixture.plugin.session.readAck(events[0].request);
    }
    // The values are still stale, so a notice sent once more would show up here.
    QVERIFY(fixture.pump().isEmpty());
    QVERIFY(fixture.pump().isEmpty());
}

void TestReadHost::derivedChannels_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QJsonArray>("inputs");
    QTest::addColumn<int>("expected");
    const QJsonArray rpm{QStringLiteral("rpm")};
    // An accepted id is the plug-in's own id, a colon and a name that does not start with a digit.
    // The prefix keeps plug-ins out of each other's names and out of the catalog's.
    QTest::newRow("valid") << "dev.test.reader:load" << "%" << rpm << 0;
    QTest::newRow("another prefix") << "dev.test.other:load" << "" << rpm << 1;
    QTest::newRow("name starts with digit") << "dev.test.reader:1load" << "" << rpm << 1;
    QTest::newRow("65-character units") << "dev.test.reader:load" << QString(65, QLatin1Char('u')) << rpm << 1;
    QTest::newRow("catalog id") << "rpm" << "" << rpm << 1;
    QTest::newRow("unknown input") << "dev.test.reader:load" << "" << QJsonArray{QStringLiteral("egt")} << 13;
}

void TestReadHost::derivedChannels()
{
    QFETCH(QString, id);
    QFETCH(QString, units);
    QFETCH(QJsonArray, inputs);
    QFETCH(int, expected);
    Fixture fixture;
    // Op 6 takes the units from text and the inputs from channels.
    QJsonObject define = with(with(request(6), QStringLiteral("id"), id), QStringLiteral("text"), units);
    define.insert(QStringLiteral("channels"), inputs);
    QCOMPARE(code(fixture.read(define)), expected);
    if (expected != 0)
        return;
    // Defining the same id again is a conflict, even with the same content.
    QCOMPARE(code(fixture.read(define)), 12);
    // The list shows it after the catalog.
    const QJsonArray list = fixture.read(with(request(2), QStringLiteral("count"), 32))
                                .value(QLatin1String("items"))
                                .toArray();
    // Two channels from the catalog and the derived one, which flag 8 marks.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(2).toObject().value(QLatin1String("flags")).toInt(), 8);
    // Fifteen more make sixteen, the most a plug-in may define; the next one meets the limit.
    for (int i = 1; i < 16; ++i)
        QCOMPARE(code(fixture.read(with(define, QStringLiteral("id"), id + QString::number(i)))), 0);
    QCOMPARE(code(fixture.read(with(define, QStringLiteral("id"), id + QStringLiteral("x")))), 4);

    // A cycle through another plug-in's channel is refused.
    DetachedSession other(QStringLiteral("dev.test.other"), kReadCaps);
    fixture.host.attachSession(&other.session);
    QJsonObject over = with(request(6), QStringLiteral("id"), QStringLiteral("dev.test.other:x"));
    over.insert(QStringLiteral("channels"), QJsonArray{id});
    QCOMPARE(code(fixture.host.dispatch(&other.session, over)), 0);
    // Without a restart the id would still be defined, and the next define could be answered as a
    // repeat (12) or as over the limit (4) instead of reaching the cycle check.
    fixture.plugin.session.setDetachedState(PluginSession::Stopped);
    fixture.plugin.session.setDetachedState(PluginSession::Starting);
    fixture.plugin.session.setDetachedState(PluginSession::Ready);
    // The other plug-in's x was built on load, so building load on x would close the loop load, x,
    // load. The answer is 1 and not 13, so x is still known.
    QJsonObject back = with(define, QStringLiteral("channels"), QJsonArray{QStringLiteral("dev.test.other:x")});
    QCOMPARE(code(fixture.read(back)), 1);
}

void TestReadHost::publish()
{
    Fixture fixture;
    QJsonObject define = with(request(6), QStringLiteral("id"), QStringLiteral("dev.test.reader:load"));
    define.insert(QStringLiteral("channels"), QJsonArray{QStringLiteral("rpm")});
    QCOMPARE(code(fixture.read(define)), 0);
    // Snapshot 3 carries timestamp 30, and a published value must name the snapshot it was
    // computed from: 30 is taken and 31 is refused.
    fixture.push(3);
    QJsonObject publish = with(with(request(7), QStringLiteral("id"), QStringLiteral("dev.test.reader:load")),
                               QStringLiteral("timestamp"), 30);
    publish.insert(QStringLiteral("value"), 42);
    QCOMPARE(code(fixture.read(with(publish, QStringLiteral("id"), QStringLiteral("dev.test.reader:none")))), 13);
    QCOMPARE(code(fixture.read(with(publish, QStringLiteral("timestamp"), 31))), 8);
    QCOMPARE(code(fixture.read(publish)), 0);
    QJsonObject read = with(request(3), QStringLiteral("channels"), QJsonArray{QStringLiteral("dev.test.reader:load")});
    QJsonObject item = fixture.read(read).value(QLatin1String("items")).toArray().at(0).toObject();
    // The snapshot is fresh, yet flag 1 is missing: for a derived channel it comes from the
    // publisher. Publishing with flag 1 gives 8 + 1 = 9.
    QCOMPARE(item.value(QLatin1String("flags")).toInt(), 8);
    QCOMPARE(item.value(QLatin1String("value")).toDouble(), 42.0);
    QCOMPARE(code(fixture.read(with(publish, QStringLiteral("flags"), 1))), 0);
    item = fixture.read(read).value(QLatin1String("items")).toArray().at(0).toObject();
    QCOMPARE(item.value(QLatin1String("flags")).toInt(), 9);
    // The timestamp still matches, but the snapshot has become stale, so there is nothing current
    // to publish for.
    fixture.now += 501;
    QCOMPARE(code(fixture.read(publish)), 8);
    // Makes the snapshot fresh again, so the last refusal is due to the data no longer being live
    // and not to its age.
    fixture.now -= 501;
    fixture.host.setLive(false);
    QCOMPARE(code(fixture.read(with(publish, QStringLiteral("generation"), fixture.generation()))), 8);
}

void TestReadHost::settings()
{
    Fixture fixture;
    QJsonObject get = with(with(request(11), QStringLiteral("id"), QStringLiteral("gain")), QStringLiteral("schema"), 2);
    // Nothing is stored yet. The two reads below name no stored key either but answer 1, so the
    // key and schema are checked before the lookup.
    QCOMPARE(code(fixture.read(get)), 13);
    QCOMPARE(code(fixture.read(with(get, QStringLiteral("id"), QStringLiteral("1gain")))), 1);
    QCOMPARE(code(fixture.read(with(get, QStringLiteral("schema"), 0))), 1);
    // In a put, offset names the schema the caller believes is stored, and 0 means none. The first
    // put matches that; the second finds schema 2 and is refused.
    QJsonObject put = with(with(request(12), QStringLiteral("id"), QStringLiteral("gain")), QStringLiteral("schema"), 2);
    put.insert(QStringLiteral("text"), QStringLiteral("1.5"));
    QCOMPARE(code(fixture.read(put)), 0);
    // Compare-and-set against the stored schema.
    QCOMPARE(code(fixture.read(put)), 12);
    // Offset 2 matches what is stored, so the entry is replaced and now has schema 3.
    QCOMPARE(code(fixture.read(with(with(put, QStringLiteral("offset"), 2), QStringLiteral("schema"), 3))), 0);
    QJsonObject reply = fixture.read(get);
    // The read asks for schema 2 but 3 is stored. Unlike other refusals this one carries the
    // stored schema and text, so the plug-in can still use or convert them.
    QCOMPARE(code(reply), 12);
    QCOMPARE(reply.value(QLatin1String("schema")).toInt(), 3);
    QCOMPARE(reply.value(QLatin1String("text")).toString(), QStringLiteral("1.5"));
    QCOMPARE(code(fixture.read(with(get, QStringLiteral("schema"), 3))), 0);
    // The project scope is a group of its own.
    QCOMPARE(code(fixture.read(with(with(get, QStringLiteral("schema"), 3), QStringLiteral("flags"), 2))), 13);
    // 64 keys per plug-in and scope.
    for (int i = 1; i < 64; ++i)
        QCOMPARE(code(fixture.read(with(put, QStringLiteral("id"), QStringLiteral("k%1").arg(i)))), 0);
    // gain and k1 to k63 already make 64.
    QCOMPARE(code(fixture.read(with(put, QStringLiteral("id"), QStringLiteral("k64")))), 4);
    QSettings file(fixture.dir.filePath(QStringLiteral("plugin-settings.ini")), QSettings::IniFormat);
    // The plug-in's id is written in hex, "dev" as 646576, so none of its characters can be taken
    // for the slash that separates QSettings groups. The scope and the key follow.
    const QString group = QString::fromLatin1(QByteArray("dev.test.reader").toHex()) + QStringLiteral("/user/gain");
    // Schema and text share one entry, so one cannot be changed without the other.
    QCOMPARE(file.value(group).toString(), QStringLiteral("{\"schema\":3,\"text\":\"1.5\"}"));
}

// A settings file the host may not replace (made read-only, or a link to a
// pipe or a device) stays what it was: a put answers that it could not be
// stored, and nothing waits on a pipe.
void TestReadHost::settingsFileNotToReplaceStays_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only") << "read-only";
    QTest::newRow("a link to a pipe") << "pipe";
    QTest::newRow("a link to a device") << "device";
}

void TestReadHost::settingsFileNotToReplaceStays()
{
    QFETCH(QString, kind);
    Fixture fixture;
    const QString path = fixture.dir.filePath(QStringLiteral("plugin-settings.ini"));
    // The thing that must survive: the settings file itself, or the special file that the settings
    // path will link to.
    const QString node = kind == QLatin1String("read-only") ? path : fixture.dir.filePath(QStringLiteral("node"));
    const QByteArray name = QFile::encodeName(node);
    QJsonObject put = with(with(request(12), QStringLiteral("id"), QStringLiteral("gain")), QStringLiteral("schema"), 2);
    put.insert(QStringLiteral("text"), QStringLiteral("1.5"));
    QByteArray stored;
    if (kind == QLatin1String("read-only")) {
        // The file has to exist with known content before it is made read-only, so the first put
        // must succeed.
        QCOMPARE(code(fixture.read(put)), 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        stored = file.readAll();
        QVERIFY(::chmod(name.constData(), 0444) == 0);
    } else if (kind == QLatin1String("pipe")) {
        QVERIFY(makeSpecialFile(node, SpecialFile::Pipe));
    } else if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        // Skips this row alone; the other two still run.
        QSKIP("only the superuser can make a device like /dev/null in the test folder");
    }
    // The link takes the place of the settings file, which does not exist yet for these kinds.
    if (node != path)
        QVERIFY(QFile::link(node, path));
    struct stat before {};
    // Looks at the node and not at the link, so the comparison below is about the pipe or device
    // itself.
    QVERIFY(::lstat(name.constData(), &before) == 0);

    // For the read-only file this put is a correct replacement of schema 2 by 3, so it would
    // succeed if the file could be written. The 14 is about storing and not about a conflict.
    QCOMPARE(code(fixture.read(with(with(put, QStringLiteral("offset"), 2), QStringLiteral("schema"), 3))), 14);
    // A read-only file can still be read. A pipe or device is refused for reading as well, instead
    // of passing for an empty store.
    if (kind != QLatin1String("read-only")) {
        const QJsonObject get =
            with(with(request(11), QStringLiteral("id"), QStringLiteral("gain")), QStringLiteral("schema"), 2);
        QCOMPARE(code(fixture.read(get)), 14);
    }
    struct stat after {};
    QVERIFY(::lstat(name.constData(), &after) == 0);
    // A new file renamed over the old one would have another inode, and a changed type or
    // permission would show in the mode.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    if (kind == QLatin1String("read-only")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), stored);
    }
}

void TestReadHost::queueCancelAndLimit()
{
    Fixture fixture;
    PluginSession &session = fixture.plugin.session;
    // The event loop does not run in between, so the reads pile up. The queue holds 32, and the
    // 33rd is refused at once, ahead of those still waiting.
    for (quint32 number = 1; number <= 33; ++number)
        session.receive(QStringLiteral("read"), request(1), number);
    QList<SentEnvelope> results = fixture.plugin.take(QStringLiteral("read_result"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results[0].request, 33u);
    QCOMPARE(code(results[0].body), 4);
    // Counts without removing, because QTRY_COMPARE evaluates this many times and take would empty
    // the list while it waits.
    const auto answered = [&fixture] {
        return std::count_if(fixture.plugin.sent.cbegin(), fixture.plugin.sent.cend(),
                             [](const SentEnvelope &envelope) { return envelope.type == QLatin1String("read_result"); });
    };
    QTRY_COMPARE(answered(), 32);
    results = fixture.plugin.take(QStringLiteral("read_result"));
    // Queued reads are answered in the order they came.
    for (int i = 0; i < 32; ++i)
        QCOMPARE(results[i].request, quint32(i + 1));

    session.receive(QStringLiteral("read"), request(1), 40);
    // Sent before the event loop runs, so the read is still waiting and can be cancelled.
    session.receive(QStringLiteral("read_cancel"), {}, 40);
    QCoreApplication::processEvents();
    // The read has been answered by now, and cancelling it again sends nothing. The single result
    // also shows that the cancelled read was not served later.
    session.receive(QStringLiteral("read_cancel"), {}, 40);
    QCoreApplication::processEvents();
    results = fixture.plugin.take(QStringLiteral("read_result"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(code(results[0].body), 9);
}

void TestReadHost::hostChecksTheGrantedMask()
{
    // A raw burn frame from a plug-in that may read and propose but not burn.
    Fixture fixture;
    // Holds the tune capabilities except burn, so one of the two operations below is refused and
    // the other allowed.
    DetachedSession tuner(QStringLiteral("dev.test.tuner"), VL_CAP_TUNE_READ | VL_CAP_TUNE_PROPOSE | VL_CAP_TUNE_APPLY);
    fixture.host.attachSession(&tuner.session);
    int served = 0;
    fixture.host.tuneHandler = [&served](PluginSession *, const QJsonObject &) {
        ++served;
        return readReply(VL_OK);
    };
    // Sent as messages and not through dispatch, so the check is shown to hold on the path a
    // plug-in really uses.
    tuner.session.receive(QStringLiteral("read"), request(27), 1);
    tuner.session.receive(QStringLiteral("read"), request(26), 2);
    QTRY_COMPARE(tuner.sent.size(), 2);
    const QList<SentEnvelope> results = tuner.take(QStringLiteral("read_result"));
    QCOMPARE(results[0].request, 1u);
    QCOMPARE(results[0].body, readReply(VL_ERROR_CAPABILITY));
    QCOMPARE(code(results[1].body), 0);
    // Op 27 was refused before the handler saw it; the one call was op 26.
    QCOMPARE(served, 1);
}

void TestReadHost::refusedEventSendIsRetried()
{
    Fixture fixture;
    emit fixture.plugin.session.readAck(fixture.pump().value(0).request);
    // Comes before the subscription, so snapshot 2 is its first news.
    fixture.push(1);
    fixture.read(with(request(4), QStringLiteral("channels"), QJsonArray{QStringLiteral("rpm")}));
    fixture.push(2);
    // From here the session refuses what the host sends.
    fixture.plugin.accept = false;
    QVERIFY(fixture.pump().isEmpty());
    fixture.plugin.accept = true;
    // The refused event counts as not sent: the host neither waits for its acknowledgement nor
    // moves the subscription on, so the next pump sends snapshot 2 again, once.
    const QList<SentEnvelope> events = fixture.pump();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].body.value(QLatin1String("items")).toArray().size(), 1);
    QCOMPARE(events[0].body.value(QLatin1String("items")).toArray().at(0).toObject().value(QLatin1String("sequence")).toString(),
             QStringLiteral("2"));
}

void TestReadHost::deletedSessionTakesItsReads()
{
    Fixture fixture;
    // Held by pointer so that it can be deleted while the host lives on. Before that it leaves a
    // subscription, a derived channel and a queued read behind.
    auto gone = std::make_unique<DetachedSession>(QStringLiteral("dev.test.gone"), kReadCaps);
    fixture.host.attachSession(&gone->session);
    QCOMPARE(code(fixture.host.dispatch(&gone->session,
                                        with(request(4), QStringLiteral("channels"), QJsonArray{QStringLiteral("rpm")}))),
             0);
    QJsonObject define = with(request(6), QStringLiteral("id"), QStringLiteral("dev.test.gone:load"));
    define.insert(QStringLiteral("channels"), QJsonArray{QStringLiteral("rpm")});
    QCOMPARE(code(fixture.host.dispatch(&gone->session, define)), 0);
    // The event loop must not run between this and the deletion, or the read would be answered
    // first.
    gone->session.receive(QStringLiteral("read"), request(1), 1);
    QCOMPARE(fixture.host.subscriptionCount(), 1);
    gone.reset();
    // The subscription is gone as soon as the session is, without waiting for the event loop.
    QCOMPARE(fixture.host.subscriptionCount(), 0);
    QCoreApplication::processEvents(); // the queued read finds no session
    // Must get by without the deleted session while the fixture's own is still attached.
    fixture.host.pumpEvents();
    // Its derived channel went with it.
    QCOMPARE(code(fixture.read(with(request(3), QStringLiteral("channels"), QJsonArray{QStringLiteral("dev.test.gone:load")}))), 13);
}

// Queued reads are served from the event loop, so the tests need the QCoreApplication this
// creates.
QTEST_GUILESS_MAIN(TestReadHost)
#include "tst_readhost.moc"
