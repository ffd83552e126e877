// The read adapter: the project context it publishes, live samples into the
// read host, the live-data demand rule and the datalog reads.

#include "AppFixture.h"
#include "DatalogLogs.h"
#include "DetachedSession.h"

#include "datalog/DatalogController.h"
#include "plugins/PluginReadAdapter.h"
#include "plugins/PluginSession.h"
#include "plugins/ReadHost.h"
#include "plugins/ReadReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// Checks the read adapter against a real application controller and read host. ReadHarness owns
// both along with the adapter, and the tests reach the adapter in two ways. Datalog requests go
// straight to its datalogRead, while channel and catalog requests go through the host's dispatch
// and need a session, so startSession has to come before channelRead. Replies are JSON objects,
// which the tests take apart with code and items. The table-driven tests build a fresh harness for
// each row that needs one, so no log or generation carries over.
class ReadHarness
{
public:
    ReadHarness()
        : host(nullptr, fixture.home.filePath(QStringLiteral("plugin-settings.ini")), nullptr),
          adapter(std::make_unique<PluginReadAdapter>(fixture.app->controllerHost(), host))
    {
    }
    ~ReadHarness()
    {
        // The session goes first and the adapter second, while the host and the application they
        // were set up with still exist. Implicit destruction would follow the same order, because
        // the fields are declared the other way round.
        session.reset();
        adapter.reset();
    }

    AppController &app() { return *fixture.app; }

    // A log of the given records with the Time field and the channels.
    QString openLog(const QString &name, const QStringList &channels, qsizetype records,
                    const std::function<double(qsizetype, int)> &value = {})
    {
        const QString path = fixture.home.filePath(name);
        // Record r gets the time 1.0 + 0.5 * r seconds, so record 2 lies at 2.0 s. The timestamps
        // and view ranges expected further down rest on this.
        writeLog(path, channels, evenTimes(records, 0.5, 1.0), value);
        app().datalog()->openLog(path);
        // The log loads in the background, so its id can be read once the controller is no longer
        // busy. A timeout gives an empty id, which callers can check.
        if (!QTest::qWaitFor([&] { return !app().datalog()->busy(); }))
            return {};
        // The newest log is taken to be the last entry of the list. With several logs open, each
        // call therefore returns the id of the log it has just opened.
        const QJsonArray list = adapter->datalogList();
        return list.isEmpty() ? QString() : list.last().toObject().value(QLatin1String("id")).toString();
    }

    // Offset and count are plain JSON values, so a test can pass integers as well as fractions,
    // negative numbers or 1e300. The request bypasses the host, so no session, capability or
    // generation is involved.
    QJsonObject read(int op, const QString &id, const QJsonValue &offset, const QJsonValue &count,
                     const QJsonArray &channels = {})
    {
        return adapter->datalogRead({{QStringLiteral("op"), op},
                                     {QStringLiteral("id"), id},
                                     {QStringLiteral("offset"), offset},
                                     {QStringLiteral("count"), count},
                                     {QStringLiteral("channels"), channels}});
    }

    // The harness holds one session at a time: a second call replaces the first and destroys it,
    // which leaves the pointer returned earlier dangling.
    vl::plugins::PluginSession *startSession(quint64 capabilities)
    {
        session = std::make_unique<DetachedSession>(QStringLiteral("dev.test.reader"), capabilities);
        host.attachSession(&session->session);
        return &session->session;
    }

    QJsonObject channelRead(const QString &channel)
    {
        // The generation is read anew for each request, so a context change between two calls does
        // not leave the request with an old one. It travels as text because a JSON double holds
        // whole numbers exactly only up to 2^53.
        return host.dispatch(&session->session, {{QStringLiteral("op"), 3},
                                             {QStringLiteral("generation"), QString::number(host.generation())},
                                             {QStringLiteral("handle"), QJsonObject()},
                                             {QStringLiteral("offset"), 0},
                                             {QStringLiteral("count"), 1},
                                             {QStringLiteral("flags"), 0},
                                             {QStringLiteral("schema"), 0},
                                             {QStringLiteral("id"), QString()},
                                             {QStringLiteral("text"), QString()},
                                             {QStringLiteral("channels"), QJsonArray{channel}},
                                             {QStringLiteral("value"), 0},
                                             {QStringLiteral("timestamp"), 0}});
    }

    // Declaration order matters here: the host takes its settings path from the fixture's home,
    // and the adapter takes both the fixture's controller host and the read host.
    AppFixture fixture;
    vl::plugins::ReadHost host;
    std::unique_ptr<PluginReadAdapter> adapter;
    std::unique_ptr<DetachedSession> session;
};

int code(const QJsonObject &reply)
{
    return reply.value(QLatin1String("code")).toInt();
}

// A reply without items gives an empty array, just like a reply with an empty page. Tests that
// expect no items therefore check the code too where the difference counts.
QJsonArray items(const QJsonObject &reply)
{
    return reply.value(QLatin1String("items")).toArray();
}

} // namespace

class PluginReadAdapterTest : public QObject
{
    Q_OBJECT

private slots:
    void publishesTheProjectContext();
    void samplesReachTheHostOnlyWhileConnected();
    // Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
    // name without the suffix once per row.
    void demandRule_data();
    void demandRule();
    void datalogListAndFields();
    void datalogValues();
    void datalogValueChannels_data();
    void datalogValueChannels();
    void datalogPagesWithinTheByteBudget();
    void hugeOffsetsAndCounts_data();
    void hugeOffsetsAndCounts();
    void datalogShow();
};

void PluginReadAdapterTest::publishesTheProjectContext()
{
    ReadHarness harness;
    // Creating the project has to raise the generation, which shows that the adapter published a
    // context to the host without being asked.
    const quint64 start = harness.host.generation();
    QVERIFY(harness.fixture.createProject(QStringLiteral("Reads")));
    QVERIFY(harness.host.generation() > start);
    vl::plugins::PluginSession *session = harness.startSession(VL_CAP_PROJECT_READ | VL_CAP_CHANNELS_READ);
    QVERIFY(session);
    const QJsonObject catalog =
        harness.host.dispatch(session, {{QStringLiteral("op"), 2},
                                        {QStringLiteral("generation"), QString::number(harness.host.generation())},
                                        {QStringLiteral("handle"), QJsonObject()},
                                        {QStringLiteral("offset"), 0},
                                        {QStringLiteral("count"), 32},
                                        {QStringLiteral("flags"), 0},
                                        {QStringLiteral("schema"), 0},
                                        {QStringLiteral("id"), QString()},
                                        {QStringLiteral("text"), QString()},
                                        {QStringLiteral("channels"), QJsonArray()},
                                        {QStringLiteral("value"), 0},
                                        {QStringLiteral("timestamp"), 0}});
    QCOMPARE(code(catalog), int(VL_OK));
    QStringList names;
    for (const QJsonValue &item : items(catalog))
        names << item.toObject().value(QLatin1String("id")).toString();
    // The request asks for 32 entries from offset 0, so both names must be found in that one page.
    // On failure the names that did arrive are printed.
    QVERIFY2(names.contains(QStringLiteral("rpm")) && names.contains(QStringLiteral("map")), qPrintable(names.join(u',')));

    // A tune change leaves the math channels as they were: no new context.
    const quint64 generation = harness.host.generation();
    emit harness.app().projectChanged();
    QCOMPARE(harness.host.generation(), generation);
    vl::project::MathChannel channel;
    channel.name = QStringLiteral("halfRpm");
    channel.expression = QStringLiteral("rpm / 2");
    harness.app().projectManager().project->mathChannels.push_back(channel);
    // Adding to the project's channel list does not announce itself, so the signal is emitted by
    // hand. The adapter now finds a different set of math channels and publishes exactly one new
    // context, hence generation + 1 and not merely a larger number.
    emit harness.app().projectChanged();
    QCOMPARE(harness.host.generation(), generation + 1);
}

void PluginReadAdapterTest::samplesReachTheHostOnlyWhileConnected()
{
    ReadHarness harness;
    QVERIFY(harness.fixture.createProject(QStringLiteral("Reads")));
    QVERIFY(harness.fixture.waitForSettledSession());
    if (harness.app().syncPending())
        harness.app().resolveSync(0);
    QVERIFY(harness.fixture.waitForStatus(QStringLiteral("Connected")));
    // The returned pointer is not needed, as channelRead uses the session the harness keeps. Each
    // retry of the wait below sends a new read, which also renews the demand for live data.
    harness.startSession(VL_CAP_CHANNELS_READ);
    // A channel read keeps the live data coming; the samples of the polls
    // arrive through the adapter's tick.
    QTRY_VERIFY_WITH_TIMEOUT(
        items(harness.channelRead(QStringLiteral("rpm"))).at(0).toObject().value(QLatin1String("sequence")).toString()
            != QStringLiteral("0"),
        kSessionTimeoutMs);

    // Offline, queued samples are dropped, also when the link comes back.
    harness.app().setWorkOffline(true);
    // The link does not have to drop at once, so the test waits. Going on earlier could let a real
    // poll add samples after the history has been emptied.
    QTRY_VERIFY(harness.app().connectionStatus() != QLatin1String("Connected"));
    const quint64 generation = harness.host.generation();
    // A default channel is enough to make the list differ from the published one. Without that
    // difference projectChanged would keep the old context, and rpm values from the connected
    // phase would stay in the history.
    harness.app().projectManager().project->mathChannels.push_back({});
    emit harness.app().projectChanged(); // a fresh context empties the host's history
    QCOMPARE(harness.host.generation(), generation + 1);
    harness.app().commsController()->sampleQueue().push({{QStringLiteral("rpm"), 1234}}, 2e9);
    // Calling the tick directly makes the outcome independent of the timer. The empty queue
    // afterwards shows that the tick took the sample out, so it cannot turn up after a reconnect.
    harness.adapter->tick();
    QCOMPARE(harness.app().commsController()->sampleQueue().takeAll().size(), size_t(0));
    const QJsonArray offline = items(harness.channelRead(QStringLiteral("rpm")));
    // The queue being empty does not tell whether the sample was dropped or passed on. This read
    // settles it: the host may return nothing or some other value, but not the 1234 pushed above.
    QVERIFY(offline.isEmpty() || offline.at(0).toObject().value(QLatin1String("value")).toDouble() != 1234.0);
}

void PluginReadAdapterTest::demandRule_data()
{
    QTest::addColumn<int>("subscriptions");
    QTest::addColumn<qint64>("lastRead");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("wanted");
    // A last read of -1 stands for no read so far, while a subscription is enough by itself, as
    // the next row shows.
    QTest::newRow("nothing read") << 0 << qint64(-1) << qint64(5000) << false;
    QTest::newRow("a subscription") << 1 << qint64(-1) << qint64(5000) << true;
    // The limit is exclusive: 5000 - 3001 = 1999 ms still counts as recent, 5000 - 3000 = 2000 ms
    // no longer does.
    QTest::newRow("read 1999 ms ago") << 0 << qint64(3001) << qint64(5000) << true;
    QTest::newRow("read 2000 ms ago") << 0 << qint64(3000) << qint64(5000) << false;
    // Clock 0 is a valid time of a read and must not be mistaken for the -1 of no read.
    QTest::newRow("read at clock 0") << 0 << qint64(0) << qint64(0) << true;
}

void PluginReadAdapterTest::demandRule()
{
    QFETCH(int, subscriptions);
    QFETCH(qint64, lastRead);
    QFETCH(qint64, now);
    QFETCH(bool, wanted);
    QCOMPARE(PluginReadAdapter::wantsLiveData(subscriptions, lastRead, now), wanted);
}

void PluginReadAdapterTest::datalogListAndFields()
{
    ReadHarness harness;
    QCOMPARE(harness.adapter->datalogList(), QJsonArray());
    // An id that belongs to no open log is answered as stale, not as a bad argument.
    QCOMPARE(code(harness.read(9, QStringLiteral("none"), 0, 4)), int(VL_ERROR_STALE));
    const QString id = harness.openLog(QStringLiteral("drive.mlg"), {QStringLiteral("RPM"), QStringLiteral("MAP")}, 6);
    QVERIFY(!id.isEmpty());
    const QJsonObject listed = harness.adapter->datalogList().last().toObject();
    QCOMPARE(listed.value(QLatin1String("label")).toString(), QStringLiteral("drive.mlg"));
    // The value of a list entry is the record count of the log, here the 6 records written.
    QCOMPARE(listed.value(QLatin1String("value")).toDouble(), 6.0);

    // The log has three fields: Time is 0, RPM is 1 and MAP is 2. Offset 1 with count 5 is cut to
    // the two fields left, while total still reports all three. A field's id is its index as text,
    // and datalogValues passes such ids as channels.
    const QJsonObject fields = harness.read(9, id, 1, 5);
    QCOMPARE(code(fields), int(VL_OK));
    QCOMPARE(fields.value(QLatin1String("total")).toInt(), 3);
    QCOMPARE(items(fields).size(), 2);
    QCOMPARE(items(fields).at(0).toObject().value(QLatin1String("id")).toString(), QStringLiteral("1"));
    QCOMPARE(items(fields).at(0).toObject().value(QLatin1String("label")).toString(), QStringLiteral("RPM"));
    // An offset exactly at the end and a count of zero are both valid requests for an empty page,
    // and the total is still filled in.
    for (const QJsonObject &empty : {harness.read(9, id, 3, 5), harness.read(9, id, 0, 0)}) {
        QCOMPARE(code(empty), int(VL_OK));
        QVERIFY(items(empty).isEmpty());
        QCOMPARE(empty.value(QLatin1String("total")).toInt(), 3);
    }
}

void PluginReadAdapterTest::datalogValues()
{
    ReadHarness harness;
    // The column c counts the channels after Time, so c = 0 is RPM and c = 1 is MAP. Record 1
    // holds 10 and 11, and RPM of record 2 is not a number.
    const QString id = harness.openLog(QStringLiteral("values.mlg"), {QStringLiteral("RPM"), QStringLiteral("MAP")}, 5,
                                       [](qsizetype r, int c) { return r == 2 && c == 0 ? qQNaN() : double(r * 10 + c); });
    // Items come row by row in the order of the requested channels, and a repeated channel is
    // repeated in the reply. Three records with three channels give 9 items, so index 3 is the
    // first item of record 2.
    const QJsonObject reply = harness.read(10, id, 1, 3, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1")});
    QCOMPARE(code(reply), int(VL_OK));
    QCOMPARE(reply.value(QLatin1String("total")).toInt(), 5);
    QCOMPARE(reply.value(QLatin1String("offset")).toInt(), 1);
    const QJsonArray rows = items(reply);
    QCOMPARE(rows.size(), 9);
    const QJsonObject first = rows.at(0).toObject();
    QCOMPARE(first.value(QLatin1String("value")).toDouble(), 10.0);
    QCOMPARE(first.value(QLatin1String("sequence")).toString(), QStringLiteral("1"));
    QCOMPARE(first.value(QLatin1String("timestamp")).toDouble(), 1.5);
    QCOMPARE(first.value(QLatin1String("flags")).toInt(), 1);
    QCOMPARE(rows.at(1).toObject().value(QLatin1String("value")).toDouble(), 11.0);
    // The value that is not a number: 0 with flags 0.
    const QJsonObject missing = rows.at(3).toObject();
    QCOMPARE(missing.value(QLatin1String("sequence")).toString(), QStringLiteral("2"));
    QCOMPARE(missing.value(QLatin1String("value")).toDouble(), 0.0);
    QCOMPARE(missing.value(QLatin1String("flags")).toInt(), 0);

    // With 5 records, offset 5 is the end and gives an empty page, while 6 is past it and an
    // error. An empty channel list is an error as well.
    const QJsonObject atEnd = harness.read(10, id, 5, 3, {QStringLiteral("1")});
    QCOMPARE(code(atEnd), int(VL_OK));
    QVERIFY(items(atEnd).isEmpty());
    QCOMPARE(code(harness.read(10, id, 6, 3, {QStringLiteral("1")})), int(VL_ERROR_ARGUMENT));
    QCOMPARE(code(harness.read(10, id, 0, 3, {})), int(VL_ERROR_ARGUMENT));
}

void PluginReadAdapterTest::datalogValueChannels_data()
{
    QTest::addColumn<QJsonValue>("channel");
    QTest::addColumn<int>("code");
    QTest::newRow("0") << QJsonValue(QStringLiteral("0")) << int(VL_OK);
    QTest::newRow("last field") << QJsonValue(QStringLiteral("2")) << int(VL_OK);
    // Fields 0 to 2 exist, so 3 is the first index past them. The rows after it show that an index
    // counts only in its plain decimal form: "01", "+1" and "1.0" are refused although field 1
    // exists.
    QTest::newRow("past the fields") << QJsonValue(QStringLiteral("3")) << int(VL_ERROR_NOT_FOUND);
    QTest::newRow("leading zero") << QJsonValue(QStringLiteral("01")) << int(VL_ERROR_NOT_FOUND);
    QTest::newRow("minus sign") << QJsonValue(QStringLiteral("-1")) << int(VL_ERROR_NOT_FOUND);
    QTest::newRow("plus sign") << QJsonValue(QStringLiteral("+1")) << int(VL_ERROR_NOT_FOUND);
    QTest::newRow("fraction") << QJsonValue(QStringLiteral("1.0")) << int(VL_ERROR_NOT_FOUND);
    QTest::newRow("leading space") << QJsonValue(QStringLiteral(" 1")) << int(VL_ERROR_NOT_FOUND);
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1 and wrongly select the RPM field.
    QTest::newRow("beyond 32 bits") << QJsonValue(QStringLiteral("4294967297")) << int(VL_ERROR_NOT_FOUND);
    QTest::newRow("a number") << QJsonValue(1) << int(VL_ERROR_NOT_FOUND);
}

void PluginReadAdapterTest::datalogValueChannels()
{
    QFETCH(QJsonValue, channel);
    QFETCH(int, code);
    ReadHarness harness;
    const QString id = harness.openLog(QStringLiteral("channels.mlg"), {QStringLiteral("RPM"), QStringLiteral("MAP")}, 3);
    // The fetched column is a local variable named code that hides the helper function, so the
    // call needs the global qualifier.
    QCOMPARE(::code(harness.read(10, id, 0, 3, {channel})), code);
}

// Rows go whole into a reply until the next would pass 48,000 bytes of
// compact JSON; a first row over the budget gives no items.
void PluginReadAdapterTest::datalogPagesWithinTheByteBudget()
{
    ReadHarness harness;
    const QString id = harness.openLog(QStringLiteral("wide.mlg"), {QStringLiteral("RPM"), QStringLiteral("MAP")}, 2000,
                                       [](qsizetype r, int) { return double(r) + 0.123456789; });
    QJsonArray channels;
    // Three rounds of two channels make six items per row, the 6 used in the divisions below. A
    // reply whose size is not a multiple of 6 would contain a split row.
    for (int i = 0; i < 3; ++i)
        channels << QStringLiteral("1") << QStringLiteral("2");
    const QJsonObject reply = harness.read(10, id, 0, 2000, channels);
    QCOMPARE(code(reply), int(VL_OK));
    const QJsonArray got = items(reply);
    QVERIFY(got.size() > 0 && got.size() % 6 == 0);
    QVERIFY(got.size() < 2000 * 6);
    qint64 bytes = 0;
    for (qsizetype r = 0; r < got.size(); r += 6) {
        QJsonArray row;
        for (qsizetype i = r; i < r + 6; ++i)
            row << got.at(i);
        // Each row is measured as an array of its own, brackets included. Measuring the whole
        // reply at once would give another number and could miss the limit by a few bytes per row.
        bytes += QJsonDocument(row).toJson(QJsonDocument::Compact).size();
    }
    QVERIFY(bytes <= PluginReadAdapter::kPageBytes);
    // The next row would not have fitted.
    const QJsonObject next = harness.read(10, id, got.size() / 6, 1, channels);
    // Together with the check above this pins the page from both sides: the rows sent fit, and one
    // more would have exceeded the budget. A page cut too early fails here.
    QVERIFY(bytes + QJsonDocument(items(next)).toJson(QJsonDocument::Compact).size() > PluginReadAdapter::kPageBytes);

    QJsonArray many;
    for (int i = 0; i < 600; ++i)
        many << QStringLiteral("1");
    // At 600 items, an average of 80 bytes per item already fills the 48,000. The reply is still
    // OK and carries the total, so a reader can tell a row that is too wide from the end of the
    // log.
    const QJsonObject tooWide = harness.read(10, id, 0, 10, many);
    QCOMPARE(code(tooWide), int(VL_OK));
    QVERIFY(items(tooWide).isEmpty());
    QCOMPARE(tooWide.value(QLatin1String("total")).toInt(), 2000);
}

void PluginReadAdapterTest::hugeOffsetsAndCounts_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("count");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("itemCount");
    // The log has 3 records and one channel is requested, so for op 10 the item count equals the
    // number of records. From offset 1 that leaves records 1 and 2, however large the count is.
    QTest::newRow("values, largest count") << 10 << 1.0 << 4294967295.0 << int(VL_OK) << 2;
    // Converting a double to an integer type that cannot hold it is undefined in C++, so values
    // such as 1e300 have to be limited before the conversion.
    QTest::newRow("values, count past 64 bits") << 10 << 1.0 << 1e300 << int(VL_OK) << 2;
    QTest::newRow("values, negative count") << 10 << 0.0 << -5.0 << int(VL_OK) << 0;
    // Fractions are cut, not rounded: 1.9 becomes 1 for both, which gives record 1 alone. Rounding
    // would ask for offset 2.
    QTest::newRow("values, fraction cut") << 10 << 1.9 << 1.9 << int(VL_OK) << 1;
    QTest::newRow("values, huge offset") << 10 << 1e300 << 1e300 << int(VL_ERROR_ARGUMENT) << 0;
    // A negative offset is raised to 0, so a count of 2 gives records 0 and 1. An offset that is
    // too large is refused instead, as the row above shows.
    QTest::newRow("values, negative offset") << 10 << -1e300 << 2.0 << int(VL_OK) << 2;
    // Field lists are more lenient than values: an offset past the fields gives an empty page with
    // OK.
    QTest::newRow("fields, largest offset and count") << 9 << 4294967295.0 << 4294967295.0 << int(VL_OK) << 0;
    QTest::newRow("fields, huge count") << 9 << 1.0 << 1e300 << int(VL_OK) << 2;
    QTest::newRow("show, huge offset") << 13 << 1e300 << 1.0 << int(VL_ERROR_ARGUMENT) << 0;
    QTest::newRow("show, largest count") << 13 << 0.0 << 4294967295.0 << int(VL_OK) << 0;
}

void PluginReadAdapterTest::hugeOffsetsAndCounts()
{
    QFETCH(int, op);
    QFETCH(double, offset);
    QFETCH(double, count);
    QFETCH(int, code);
    QFETCH(int, itemCount);
    ReadHarness harness;
    const QString id = harness.openLog(QStringLiteral("short.mlg"), {QStringLiteral("RPM"), QStringLiteral("MAP")}, 3);
    const QJsonObject reply = harness.read(op, id, offset, count, {QStringLiteral("1")});
    QCOMPARE(::code(reply), code);
    QCOMPARE(items(reply).size(), itemCount);
}

void PluginReadAdapterTest::datalogShow()
{
    ReadHarness harness;
    const QString first = harness.openLog(QStringLiteral("first.mlg"), {QStringLiteral("RPM")}, 3);
    const QString id = harness.openLog(QStringLiteral("show.mlg"), {QStringLiteral("RPM")}, 10);
    QVERIFY(!first.isEmpty() && !id.isEmpty() && first != id);
    // Offset at the end has no record to show.
    QCOMPARE(code(harness.read(13, id, 10, 1)), int(VL_ERROR_BUSY));
    QCOMPARE(code(harness.read(13, id, 11, 1)), int(VL_ERROR_ARGUMENT));
    // Nothing is shown while a log loads.
    writeLog(harness.fixture.home.filePath(QStringLiteral("later.mlg")), {QStringLiteral("RPM")}, evenTimes(5, 1.0));
    harness.app().datalog()->openLog(harness.fixture.home.filePath(QStringLiteral("later.mlg")));
    // Confirms that the load is still running, since otherwise the busy reply expected next would
    // not be put to the test.
    QVERIFY(harness.app().datalog()->busy());
    QCOMPARE(code(harness.read(13, id, 0, 2)), int(VL_ERROR_BUSY));
    QTRY_VERIFY(!harness.app().datalog()->busy());
    DatalogController *datalog = harness.app().datalog();
    // The log to show is the second one opened, tab 1. Starting from tab 0 makes the change of tab
    // visible as the work of the read.
    datalog->selectTab(0);

    // Rows 2 to 5: 2.0 s to 3.5 s of the log's times.
    QCOMPARE(code(harness.read(13, id, 2, 4)), int(VL_OK));
    QCOMPARE(datalog->currentTab(), 1);
    QCOMPARE(datalog->viewStart(), 2.0);
    QCOMPARE(datalog->viewEnd(), 3.5);
    // One row selects the tab and leaves the range.
    datalog->selectTab(0);
    // Row 7 lies at 4.5 s, so a view start still at 2.0 shows that the range was left alone. A
    // single row would span no time.
    QCOMPARE(code(harness.read(13, id, 7, 1)), int(VL_OK));
    QCOMPARE(datalog->currentTab(), 1);
    QCOMPARE(datalog->viewStart(), 2.0);
    // A count past the end stops at the last row.
    QCOMPARE(code(harness.read(13, id, 6, 100)), int(VL_OK));
    // Offset 6 with count 100 is cut to rows 6 to 9, and row 9 lies at 1.0 + 9 * 0.5 = 5.5 s.
    QCOMPARE(datalog->viewEnd(), 5.5);
}

QTEST_MAIN(PluginReadAdapterTest)
#include "tst_pluginreadadapter.moc"
